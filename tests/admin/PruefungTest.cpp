// halvoranwache --check through the real binary: the demo's program folder passes clean and is
// left as it was; broken rule files, ini files, channels and key files are reported one line
// per finding with file and line, and the exit status tells errors from warnings.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "tests/admin/AdminSupport.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDb.h"

namespace hw {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// The database is created once per suite and shared. A fresh demo folder is written before each
// test. Run outputs go to out_ rather than home_, so they never change the folder whose contents
// the tests compare.
class Pruefung : public ::testing::Test {
 protected:
  Pruefung() { test::DemoHome(home_, *db_); }

  static void SetUpTestSuite() {
    db_ = new TConnectionParams(test::CreateTestDatabase("pruefung"));
  }
  static void TearDownTestSuite() { delete db_; }

  test::TLauf Check() {
    // The output file lands in out_, not in home_. This keeps the before and after comparison of
    // home_ exact.
    return test::Halvoranwache({"--check", "--home", home_.string()}, out_.path());
  }

  // The finding lines of a check, without its last line with the counts.
  static Strings Befunde(const std::string& output) {
    Strings zeilen;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) zeilen.push_back(line);
    // The last line is the count summary. For example, "A\nB\nPrüfung …: 1 Fehler, 1 Warnungen\n"
    // gives {"A","B"}. Empty output stays empty.
    if (!zeilen.empty()) zeilen.pop_back();
    return zeilen;
  }

  void Anhaengen(const char* datei, const std::string& zeile) {
    // The line is added with CRLF as the file's next line. The line numbers expected below (14, 5,
    // 9, 17, 18) rely on the demo files' current length.
    test::PutFileBytes(home_ / datei, test::FileBytes(home_ / datei) + zeile + "\r\n");
  }

  static TConnectionParams* db_;
  test::TempDir dir_, out_;
  fs::path home_ = dir_ / "home";
  // Declared after home_, so home_ is already set when the ini path is built, because members are
  // initialised in declaration order.
  TIniFile ini_{home_ / "halvoranwache.ini"};
};
TConnectionParams* Pruefung::db_ = nullptr;

TEST_F(Pruefung, TheDemoFolderPassesCleanAndStaysAsItWas) {
  // A snapshot taken before the check, so the test can prove the check wrote nothing, including no
  // log or output file in the folder.
  const auto ordner = test::Ordnerinhalt(home_);
  const test::TLauf lauf = Check();
  EXPECT_EQ(lauf.exitCode, 0) << lauf.output;
  // A clean folder prints nothing but the summary line.
  EXPECT_EQ(lauf.output, "Prüfung von " + home_.string() + ": 0 Fehler, 0 Warnungen\n");
  EXPECT_EQ(test::Ordnerinhalt(home_), ordner);
}

TEST_F(Pruefung, ReportsABrokenColumnAnInvalidPatternAndAKeyFileOthersCanRead) {
  Anhaengen("tags.txt", "Einsatzstichwort: :=STICHWROT");               // line 14
  Anhaengen("festtexte.txt", "regex:\\d+ (Personen:=PATIENTENZAHL=2");  // line 5
  Anhaengen("replace.txt", "ohne Zuweisung");  // line 9: legal, does nothing
  // Making the key readable by others is an error, and the finding names chmod 600 as the remedy.
  ASSERT_EQ(chmod((home_ / "halvoranwache.key").c_str(), 0644), 0);
  const test::TLauf lauf = Check();
  // Exit status 2 means at least one error, 1 means warnings only, and 0 means a clean folder
  // (compare the other tests).
  EXPECT_EQ(lauf.exitCode, 2) << lauf.output;
  const Strings befunde = Befunde(lauf.output);
  // This also pins the order of findings: key file, replace.txt, tags.txt, festtexte.txt.
  ASSERT_EQ(befunde.size(), 4u) << lauf.output;
  EXPECT_TRUE(befunde[0].starts_with("FEHLER  halvoranwache.key: ")) << befunde[0];
  EXPECT_NE(befunde[0].find("chmod 600"), std::string::npos) << befunde[0];
  EXPECT_EQ(befunde[1], "WARNUNG replace.txt:9: kein \":=\": die Zeile ändert nichts");
  EXPECT_EQ(befunde[2], "FEHLER  tags.txt:14: Die Spalte 'STICHWROT' existiert nicht in EINSAETZE");
  EXPECT_TRUE(befunde[3].starts_with("FEHLER  festtexte.txt:5: ungültiges Muster: ")) << befunde[3];
  // The counts agree with the findings above: the line without ":=" is only a warning.
  EXPECT_TRUE(lauf.output.ends_with(": 3 Fehler, 1 Warnungen\n")) << lauf.output;
}

TEST_F(Pruefung, WarningsAloneGiveExitStatusOne) {
  // The appended line falls into the last section of the demo ini. The next appended line opens a
  // section the check does not know.
  Anhaengen("halvoranwache.ini", "Aktiff=1");  // in [CheckHausnummer], the last section
  Anhaengen("halvoranwache.ini", "[Sonstiges]");
  const test::TLauf lauf = Check();
  EXPECT_EQ(lauf.exitCode, 1) << lauf.output;
  EXPECT_EQ(Befunde(lauf.output),
            (Strings{"WARNUNG halvoranwache.ini:17: unbekannter Schlüssel Aktiff in "
                     "[CheckHausnummer]",
                     "WARNUNG halvoranwache.ini:18: unbekannter Abschnitt [Sonstiges]"}));
}

TEST_F(Pruefung, WithoutTheDatabaseItSaysSoOnceAndChecksTheRest) {
  Anhaengen("tags.txt", "Einsatzstichwort: :=STICHWROT");
  Anhaengen("festtexte.txt", "regex:(:=X");
  // Nothing listens on a free port. The column check of tags.txt needs the database, so it yields
  // no finding of its own, and two findings remain instead of three.
  ini_.WriteInteger("Database", "Port", test::FreePort());
  const test::TLauf lauf = Check();
  EXPECT_EQ(lauf.exitCode, 2) << lauf.output;
  const Strings befunde = Befunde(lauf.output);
  ASSERT_EQ(befunde.size(), 2u) << lauf.output;
  EXPECT_TRUE(befunde[0].starts_with("FEHLER  Datenbank nicht erreichbar")) << befunde[0];
  EXPECT_TRUE(befunde[1].starts_with("FEHLER  festtexte.txt:5: ungültiges Muster")) << befunde[1];
}

// Run as root, the check cannot read the key file as the service account does; it says whose
// the file is and how to check it as that account, instead of refusing it as another's.
TEST_F(Pruefung, AsRootItNamesTheServiceAccountOfTheKeyFile) {
  // Only root can chown the key file to another account.
  if (geteuid() != 0) GTEST_SKIP() << "only root can give the key file to another account";
  // Gives the file a uid and gid other than root's. A non-root check could then not read it.
  ASSERT_EQ(chown((home_ / "halvoranwache.key").c_str(), 65534, 65534), 0);
  const test::TLauf lauf = Check();
  // With mode 0600 this is only a warning, so the exit status is 1.
  EXPECT_EQ(lauf.exitCode, 1) << lauf.output;
  const Strings befunde = Befunde(lauf.output);
  ASSERT_EQ(befunde.size(), 1u) << lauf.output;
  EXPECT_TRUE(befunde[0].starts_with("WARNUNG halvoranwache.key: gehört ")) << befunde[0];
  // The finding includes the command that runs the check as the owning account.
  EXPECT_NE(befunde[0].find(" halvoranwache --check --home " + home_.string()), std::string::npos)
      << befunde[0];

  // Open to others, it is an error whoever runs the check.
  ASSERT_EQ(chmod((home_ / "halvoranwache.key").c_str(), 0640), 0);
  // Group-readable is enough to turn the finding into an error.
  EXPECT_EQ(Check().exitCode, 2);
}

TEST_F(Pruefung, ReportsSettingsAndChannelsThatCannotWork) {
  // Each case changes one thing in a fresh demo folder. It must then produce exactly one finding,
  // starting with befund, and exit status 2.
  const struct {
    const char* was;
    std::function<void(const fs::path& home, TIniFile& ini)> aendern;
    std::string befund;  // the start of the only finding
  } cases[] = {
      {"Zahl",
       [](const fs::path&, TIniFile& ini) { ini.WriteString("QAN-Server", "Port", "22OO"); },
       "FEHLER  halvoranwache.ini:10: Port=22OO ist keine ganze Zahl: es gilt der Vorgabewert "
       "2200"},
      {"Schalter",
       [](const fs::path&, TIniFile& ini) { ini.WriteString("Checkdir", "Aktiv", "ja"); },
       "FEHLER  halvoranwache.ini:12: Aktiv=ja ist kein Schalter (0 oder 1): es gilt der "
       "Vorgabewert 0"},
      {"ohne Dir", [](const fs::path&, TIniFile& ini) { ini.WriteString("Checkdir", "Dir", ""); },
       "FEHLER  halvoranwache.ini:12: [Checkdir] Aktiv: die Verzeichnisüberwachung ist an, aber"},
      {"ohne listdir.dat",
       [](const fs::path& home, TIniFile&) { fs::remove(home / "listdir.dat"); },
       "FEHLER  listdir.dat: fehlt, die Verzeichnisüberwachung ist an"},
      {"SDS ohne Absender",
       [](const fs::path&, TIniFile& ini) {
         // Both changes are needed: the SDS channel is switched on and left without a sender.
         ini.WriteBool("CheckSDS", "Aktiv", true);
         ini.WriteString("CheckSDS", "Absender", "");
       },
       "FEHLER  halvoranwache.ini:20: [CheckSDS] Absender: die SDS-Auswertung prüft den Absender"},
      {"serielles Gerät",
       [](const fs::path&, TIniFile& ini) {
         // Switches the serial channel on with a device path that does not exist.
         ini.WriteBool("Comport", "Aktiv", true);
         ini.WriteString("Comport", "Port", "/dev/gibtsnicht");
       },
       "FEHLER  halvoranwache.ini:20: [Comport] Port: das Gerät /dev/gibtsnicht fehlt"},
      {"Mail ohne Host",
       [](const fs::path&, TIniFile& ini) { ini.WriteBool("IMAP", "Aktiv", true); },
       "FEHLER  halvoranwache.ini:19: [IMAP] Aktiv: die IMAP-Auswertung ist an, aber ohne Host"},
      {"Leitstellennummer",
       [](const fs::path&, TIniFile& ini) {
         // Names a database column that the check cannot find.
         ini.WriteString("ENR_Leitstelle", "DB-Field", "leitstellennr");
       },
       "FEHLER  halvoranwache.ini:19: [ENR_Leitstelle] DB-Field: Die Spalte 'leitstellennr' "
       "existiert nicht"},
      {"Passphrase",
       [](const fs::path& home, TIniFile&) {
         // Overwrites the key file. This is why the bytes saved before the loop are written back
         // for every case.
         test::PutFileBytes(home / "halvoranwache.key", "[Secrets]\nPassphrase=kurz\n");
       },
       "FEHLER  halvoranwache.key:2: die Passphrase hat 4 statt 48 Zeichen"},
  };
  // Read once before the loop. DemoHome writes only what is missing, so it would not restore a key
  // file that a case has changed.
  const std::string key = test::FileBytes(home_ / "halvoranwache.key");
  for (const auto& c : cases) {
    // Names the case in every failure message inside the loop.
    SCOPED_TRACE(c.was);
    // The demo folder as it was: home.sh writes the ini file and what is missing.
    test::DemoHome(home_, *db_);
    test::PutFileBytes(home_ / "halvoranwache.key", key);
    c.aendern(home_, ini_);
    const test::TLauf lauf = Check();
    EXPECT_EQ(lauf.exitCode, 2) << lauf.output;
    const Strings befunde = Befunde(lauf.output);
    // An ASSERT here ends the whole test at the first case with a wrong number of findings. Later
    // cases are not run.
    ASSERT_EQ(befunde.size(), 1u) << lauf.output;
    EXPECT_TRUE(befunde[0].starts_with(c.befund)) << befunde[0];
  }
}

}  // namespace
}  // namespace hw
