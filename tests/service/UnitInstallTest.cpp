// The systemd unit: its text for an account, the choice of the account, the files written and
// removed.
#include "service/UnitInstall.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"

namespace hw {
namespace {

namespace fs = std::filesystem;

const TUserAccount kAccount{"qan", 990, "leitstelle"};

bool HasLine(const std::string& unit, const std::string& line) {
  return unit.find("\n" + line + "\n") != std::string::npos;
}

// The account the test runs as; the installation is asked for it by name.
std::string CurrentUser() {
  const auto account = FindUserAccount(geteuid());
  if (!account) throw std::runtime_error("the test's own account has no name");
  return account->name;
}

TEST(UnitInstall, UnitTextNamesTheAccountAndQuotesThePaths) {
  const TUnitInstall install{"/opt/qan 2/halvoranwache", fs::path(R"(/srv/qan 1/%home$"x\)"),
                             "/unused", false};
  const std::string unit = UnitFileText(install, kAccount);
  EXPECT_TRUE(HasLine(unit, "Description=Service-Anwendung für Einsatzübernahme in QAN.")) << unit;
  EXPECT_TRUE(HasLine(unit, "Type=notify")) << unit;
  EXPECT_TRUE(HasLine(unit, "WatchdogSec=180")) << unit;
  EXPECT_TRUE(HasLine(unit, "WantedBy=multi-user.target")) << unit;
  EXPECT_TRUE(HasLine(unit, "User=qan")) << unit;
  EXPECT_TRUE(HasLine(unit, "Group=leitstelle")) << unit;
  // Blanks, quotes, backslashes, "%" and "$" in the paths must reach the program unchanged.
  EXPECT_TRUE(
      HasLine(unit, R"(ExecStart="/opt/qan 2/halvoranwache" --home "/srv/qan 1/%%home$$\"x\\")"))
      << unit;
}

TEST(UnitInstall, RunsAsTheFolderOwnerButAsRootOnlyWhenNamed) {
  // A folder of root's needs the account named; root itself is taken when named.
  try {
    ServiceAccount(std::nullopt, "/");
    ADD_FAILURE() << "a folder of root's gave an account";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("gehört root"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("--user root"), std::string::npos) << e.what();
  }
  const TUserAccount root = ServiceAccount("root", "/");
  EXPECT_EQ(root.name, "root");
  EXPECT_EQ(root.uid, 0u);
  EXPECT_EQ(root.group, "root");
  EXPECT_THROW(ServiceAccount("kein-solches-konto", "/"), std::runtime_error);
  EXPECT_THROW(ServiceAccount(std::nullopt, "/gibt/es/nicht"), std::runtime_error);

  test::TempDir dir;
  std::string owner = CurrentUser();
  if (geteuid() == 0) {
    // Running as root, the test hands the folder to an ordinary account, and then to a user id
    // that has no account.
    const auto nobody = FindUserAccount("nobody");
    ASSERT_TRUE(nobody);
    ASSERT_EQ(chown(dir.path().c_str(), 54321, static_cast<gid_t>(-1)), 0);
    EXPECT_THROW(ServiceAccount(std::nullopt, dir.path()), std::runtime_error);
    ASSERT_EQ(chown(dir.path().c_str(), nobody->uid, static_cast<gid_t>(-1)), 0);
    owner = nobody->name;
  }
  EXPECT_EQ(ServiceAccount(std::nullopt, dir.path()).name, owner);

  // The installation stops before it writes anything.
  std::ostringstream out;
  EXPECT_EQ(
      InstallUnit(TUnitInstall{"/opt/qan/halvoranwache", fs::path("/"), dir / "units", false}, out),
      1);
  EXPECT_NE(out.str().find("gehört root"), std::string::npos) << out.str();
  EXPECT_FALSE(fs::exists(dir / "units"));
}

TEST(UnitInstall, WritesAndRemovesTheUnitInItsFolder) {
  test::TempDir dir;
  const fs::path home = dir / "qan 1";
  fs::create_directories(home);
  const TUnitInstall install{"/opt/qan/halvoranwache", home, dir / "units", false, CurrentUser()};
  std::ostringstream out;
  ASSERT_EQ(InstallUnit(install, out), 0) << out.str();

  const std::string unit = test::FileBytes(dir / "units" / "QANeinsatzservice.service");
  EXPECT_TRUE(HasLine(unit, "User=" + CurrentUser())) << unit;
  EXPECT_NE(out.str().find("systemctl wird nicht aufgerufen"), std::string::npos) << out.str();

  std::ostringstream out2;
  EXPECT_EQ(UninstallUnit(install, out2), 0) << out2.str();
  EXPECT_FALSE(fs::exists(dir / "units" / "QANeinsatzservice.service"));
  EXPECT_NE(out2.str().find("entfernt"), std::string::npos);

  // A second uninstall finds nothing to remove and says so.
  std::ostringstream out3;
  EXPECT_EQ(UninstallUnit(install, out3), 0);
  EXPECT_NE(out3.str().find("Keine Unit-Datei"), std::string::npos);
}

TEST(UnitInstall, ReportsAnUnwritableUnitFolder) {
  test::TempDir dir;
  test::PutFileBytes(dir / "file", "x");
  TUnitInstall install{"/opt/qan/halvoranwache", dir.path(), dir / "file" / "units", false,
                       CurrentUser()};
  std::ostringstream out;
  EXPECT_EQ(InstallUnit(install, out), 1);
  EXPECT_NE(out.str().find("kann nicht geschrieben werden"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace hw
