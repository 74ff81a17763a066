// The systemd unit: its text for an account and folders, the choice of the account, the files
// written and removed, and systemd's own check of the written unit.
#include "service/UnitInstall.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "tests/service/ServiceTestSupport.h"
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

TEST(UnitInstall, UnitTextForAProgramFolderInOpt) {
  const TUnitInstall install{"/opt/qan/halvoranwache", std::nullopt, "/unused", false};
  EXPECT_EQ(UnitFileText(install, kAccount),
            "# QAN Einsatzservice\n"
            "[Unit]\n"
            "Description=Service-Anwendung für Einsatzübernahme in QAN.\n"
            "After=network-online.target mariadb.service\n"
            "Wants=network-online.target\n"
            "\n"
            "[Service]\n"
            "Type=notify\n"
            "NotifyAccess=main\n"
            "ExecStart=\"/opt/qan/halvoranwache\"\n"
            "User=qan\n"
            "Group=leitstelle\n"
            "UMask=0027\n"
            "WatchdogSec=180\n"
            "Restart=on-failure\n"
            "RestartSec=30\n"
            "NoNewPrivileges=yes\n"
            "ProtectSystem=strict\n"
            "ReadWritePaths=\"/opt/qan\"\n"
            "ProtectHome=yes\n"
            "PrivateTmp=yes\n"
            "ProtectKernelTunables=yes\n"
            "ProtectKernelModules=yes\n"
            "ProtectControlGroups=yes\n"
            "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6\n"
            "RestrictSUIDSGID=yes\n"
            "RestrictRealtime=yes\n"
            "LockPersonality=yes\n"
            "SystemCallArchitectures=native\n"
            "\n"
            "[Install]\n"
            "WantedBy=multi-user.target\n");
}

TEST(UnitInstall, UnitTextFollowsTheFolders) {
  const struct {
    fs::path executable;
    std::optional<fs::path> home;
    std::optional<fs::path> watched;
    std::string execStart;
    std::string readWritePaths;
    bool protectHome;
    bool privateTmp;
  } cases[] = {
      {"/opt/qan/halvoranwache", "/home/qan/daten", std::nullopt,
       R"("/opt/qan/halvoranwache" --home "/home/qan/daten")", R"("/home/qan/daten")", false, true},
      {"/home/qan/bin/halvoranwache", "/srv/qan", std::nullopt,
       R"("/home/qan/bin/halvoranwache" --home "/srv/qan")", R"("/srv/qan")", false, true},
      {"/root/qan/halvoranwache", std::nullopt, std::nullopt, R"("/root/qan/halvoranwache")",
       R"("/root/qan")", false, true},
      {"/opt/qan/halvoranwache", "/tmp/qan", std::nullopt,
       R"("/opt/qan/halvoranwache" --home "/tmp/qan")", R"("/tmp/qan")", true, false},
      // Blanks, quotes and backslashes are quoted; "%" is a specifier everywhere, "$" a variable
      // in the command line only.
      {"/opt/qan 2/halvoranwache", R"(/srv/qan 1/%home$"x\)", std::nullopt,
       R"("/opt/qan 2/halvoranwache" --home "/srv/qan 1/%%home$$\"x\\")",
       R"("/srv/qan 1/%%home$\"x\\")", true, true},
      // The watched directory may be written too, and may be missing at the start.
      {"/opt/qan/halvoranwache", std::nullopt, "/srv/ablage fax", R"("/opt/qan/halvoranwache")",
       R"("/opt/qan" "-/srv/ablage fax")", true, true},
      {"/opt/qan/halvoranwache", std::nullopt, "/home/fax/eingang", R"("/opt/qan/halvoranwache")",
       R"("/opt/qan" "-/home/fax/eingang")", false, true},
  };
  for (const auto& c : cases) {
    const std::string unit =
        UnitFileText(TUnitInstall{c.executable, c.home, "/unused", false}, kAccount, c.watched);
    EXPECT_TRUE(HasLine(unit, "ExecStart=" + c.execStart)) << unit;
    EXPECT_TRUE(HasLine(unit, "ReadWritePaths=" + c.readWritePaths)) << unit;
    EXPECT_EQ(HasLine(unit, "ProtectHome=yes"), c.protectHome) << unit;
    EXPECT_EQ(HasLine(unit, "PrivateTmp=yes"), c.privateTmp) << unit;
    EXPECT_TRUE(HasLine(unit, "User=qan")) << unit;
  }

  EXPECT_THROW(
      UnitFileText(TUnitInstall{"/opt/qan/halvoranwache", "/srv/a\nb", "/unused", false}, kAccount),
      std::invalid_argument);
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
  test::PutFileBytes(home / "halvoranwache.ini", "[Checkdir]\r\nDir=eingang\r\n");
  const TUnitInstall install{"/opt/qan/halvoranwache", home, dir / "units", false, CurrentUser()};
  std::ostringstream out;
  ASSERT_EQ(InstallUnit(install, out), 0) << out.str();

  const std::string unit = test::FileBytes(dir / "units" / "QANeinsatzservice.service");
  EXPECT_TRUE(HasLine(unit, "User=" + CurrentUser())) << unit;
  // The watched directory named in the ini file, relative to the program folder.
  EXPECT_TRUE(HasLine(
      unit, "ReadWritePaths=\"" + home.string() + "\" \"-" + (home / "eingang").string() + "\""))
      << unit;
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

TEST(UnitInstall, SystemdAcceptsTheWrittenUnit) {
  const fs::path analyze = "/usr/bin/systemd-analyze";
  if (!fs::exists(analyze)) GTEST_SKIP() << analyze << " is missing (package systemd)";
  // The real binary, reached through a folder with a blank; a program folder with a blank and a
  // "%"; a watched directory that does not exist.
  test::TempDir dir;
  fs::create_directories(dir / "bin dir");
  fs::create_symlink(fs::path(std::getenv("HW_BINARY_DIR")) / "halvoranwache",
                     dir / "bin dir" / "halvoranwache");
  const fs::path home = dir / "qan daten 100%";
  fs::create_directories(home);
  test::PutFileBytes(home / "halvoranwache.ini", "[Checkdir]\r\nDir=/srv/ablage fax\r\n");
  std::ostringstream out;
  ASSERT_EQ(InstallUnit(TUnitInstall{dir / "bin dir" / "halvoranwache", home, dir / "units", false,
                                     CurrentUser()},
                        out),
            0)
      << out.str();

  // verify exits with 0 after mere warnings (an unknown key, a value it ignores): no output at
  // all is what counts.
  const fs::path report = dir / "verify.txt";
  test::TChild verify({analyze.string(), "verify", (dir / "units" / kUnitName).string()}, report);
  EXPECT_EQ(verify.Wait(), 0) << test::FileBytes(report);
  EXPECT_EQ(test::FileBytes(report), "") << test::FileBytes(dir / "units" / kUnitName);
}

}  // namespace
}  // namespace hw
