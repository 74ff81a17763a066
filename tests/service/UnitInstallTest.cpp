#include "service/UnitInstall.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"

namespace hw {
namespace {

TEST(UnitInstall, WritesAndRemovesTheUnitInItsFolder) {
  test::TempDir dir;
  TUnitInstall install{"/opt/qan/halvoranwache", std::filesystem::path("/srv/qan 1/%home$"),
                       dir / "units", false};
  std::ostringstream out;
  ASSERT_EQ(InstallUnit(install, out), 0) << out.str();

  const std::string unit = test::FileBytes(dir / "units" / "QANeinsatzservice.service");
  EXPECT_NE(unit.find("\nDescription=Service-Anwendung für Einsatzübernahme in QAN.\n"),
            std::string::npos);
  EXPECT_NE(unit.find("\nType=notify\n"), std::string::npos);
  EXPECT_NE(unit.find("\nWatchdogSec="), std::string::npos);
  EXPECT_NE(unit.find("\nWantedBy=multi-user.target\n"), std::string::npos);
  // Blanks, "%" and "$" in the paths must reach the program unchanged.
  EXPECT_NE(unit.find("\nExecStart=\"/opt/qan/halvoranwache\" --home \"/srv/qan 1/%%home$$\"\n"),
            std::string::npos)
      << unit;
  EXPECT_NE(out.str().find("systemctl wird nicht aufgerufen"), std::string::npos) << out.str();

  std::ostringstream out2;
  EXPECT_EQ(UninstallUnit(install, out2), 0) << out2.str();
  EXPECT_FALSE(std::filesystem::exists(dir / "units" / "QANeinsatzservice.service"));
  EXPECT_NE(out2.str().find("entfernt"), std::string::npos);

  // A second uninstall finds nothing to remove and says so.
  std::ostringstream out3;
  EXPECT_EQ(UninstallUnit(install, out3), 0);
  EXPECT_NE(out3.str().find("Keine Unit-Datei"), std::string::npos);
}

TEST(UnitInstall, ReportsAnUnwritableUnitFolder) {
  test::TempDir dir;
  test::PutFileBytes(dir / "file", "x");
  TUnitInstall install{"/opt/qan/halvoranwache", std::nullopt, dir / "file" / "units", false};
  std::ostringstream out;
  EXPECT_EQ(InstallUnit(install, out), 1);
  EXPECT_NE(out.str().find("kann nicht geschrieben werden"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace hw
