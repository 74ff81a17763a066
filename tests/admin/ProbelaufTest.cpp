// The dry run of --evaluate on the demo's program folder and sample alarms: it prints the field
// list that the service then stores and the outcome it then has, and leaves the database, the
// program folder (every file's bytes, the log among them) as they were.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "tests/admin/AdminSupport.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDb.h"
#include "tests/support/Waiting.h"

namespace hw {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class Probelauf : public ::testing::Test {
 protected:
  Probelauf() { test::DemoHome(home_, *db_); }

  static void SetUpTestSuite() {
    db_ = new TConnectionParams(test::CreateTestDatabase("probelauf", true));
  }
  static void TearDownTestSuite() { delete db_; }

  static fs::path Alarm(const char* name) { return test::SourceDir() / "sample" / "alarme" / name; }

  // The dry run of `alarm` (`art`: "--pocsag", "--xml" or nothing); checks that it changed
  // nothing in the database and the folder.
  test::TLauf Trocken(const fs::path& alarm, const std::string& art = "") {
    const std::string datenbank = test::Datenbankinhalt(*db_);
    const auto ordner = test::Ordnerinhalt(home_);
    Strings args = {"--evaluate", alarm.string(), "--home", home_.string()};
    if (!art.empty()) args.push_back(art);
    const test::TLauf lauf = test::Halvoranwache(args, out_.path());
    EXPECT_EQ(lauf.exitCode, 0) << lauf.output;
    EXPECT_EQ(test::Datenbankinhalt(*db_), datenbank);
    EXPECT_EQ(test::Ordnerinhalt(home_), ordner);
    return lauf;
  }

  // The service takes `alarm` from its watched directory; the texts of its log.
  Strings Dienst(const fs::path& alarm) {
    const fs::path eingang = home_ / "eingang";
    test::TChild service({(test::BinaryDir() / "halvoranwache").string(), "--home", home_.string()},
                         out_ / "dienst.txt");
    fs::copy_file(alarm, eingang / alarm.filename());
    EXPECT_TRUE(test::WaitUntil([&] { return fs::exists(eingang / "old" / alarm.filename()); }))
        << test::FileBytes(out_ / "dienst.txt");
    service.Signal(SIGTERM);
    EXPECT_EQ(service.Wait(), 0);
    return test::LogTexts(home_ / "halvoranwache.log");
  }

  // The field list of a dry run as the service logs it before it stores it.
  static std::string Daten(const std::string& output) {
    std::string text = "Daten: ";
    for (const std::string& zeile : test::Abschnitt(output, "Feldliste, Tag-Teil:")) {
      text += zeile + "<CR><LF>";
    }
    text += " - ";
    for (const std::string& zeile : test::Abschnitt(output, "Feldliste, Fest-Teil:")) {
      if (zeile != "(keine)") text += zeile + "<CR><LF>";
    }
    return text;
  }

  static std::string Ergebnis(const std::string& output) {
    const std::size_t at = output.find("\nErgebnis: ");
    return at == std::string::npos ? ""
                                   : output.substr(at + 11, output.find('\n', at + 1) - at - 11);
  }

  static TConnectionParams* db_;
  test::TempDir dir_, out_;
  fs::path home_ = dir_ / "home";
};
TConnectionParams* Probelauf::db_ = nullptr;

TEST_F(Probelauf, PrintsWhatTheServiceThenStoresAndChangesNothing) {
  // Something in the log and in "old" already, as on a folder in use.
  test::PutFileBytes(home_ / "halvoranwache.log", "16.12.24 | 08:00:00 | Notice    | vorher\r\n");

  const test::TLauf neu = Trocken(Alarm("alarm-1-neu.txt"));
  EXPECT_EQ(Ergebnis(neu.output), "Ein neuer Einsatz würde erstellt.");
  const Strings tagTeil = test::Abschnitt(neu.output, "Feldliste, Tag-Teil:");
  EXPECT_EQ(tagTeil.front(), "interne_nummer='2024-120815'");
  EXPECT_NE(std::find(tagTeil.begin(), tagTeil.end(), "STRASSE='Hauptstraße 12a'"), tagTeil.end());
  EXPECT_EQ(test::Abschnitt(neu.output, "Probleme der Regeldateien:"), Strings{"(keine)"});

  Strings log = Dienst(Alarm("alarm-1-neu.txt"));
  EXPECT_TRUE(test::FindLog(log, Daten(neu.output))) << Daten(neu.output);
  const auto erstellt = test::FindLog(log, "Neuer Einsatz erstellt. (");
  ASSERT_TRUE(erstellt);
  const std::string text = log[*erstellt];
  const std::string nummer = text.substr(25, text.size() - 26);

  const test::TLauf update = Trocken(Alarm("alarm-2-nachalarmierung.txt"));
  EXPECT_EQ(Ergebnis(update.output), "Einsatz <" + nummer + "> würde aktualisiert.");
  log = Dienst(Alarm("alarm-2-nachalarmierung.txt"));
  EXPECT_TRUE(test::FindLog(log, Daten(update.output))) << Daten(update.output);
  EXPECT_TRUE(test::FindLog(log, "Einsatz  <" + nummer + "> wird aktualisiert."));
}

TEST_F(Probelauf, ReportsRuleProblemsWithFileAndLineAndTheOutcomeOfTheRun) {
  test::PutFileBytes(home_ / "tags.txt",
                     test::FileBytes(home_ / "tags.txt") + "Einsatzstichwort: :=STICHWROT\r\n");
  fs::remove(home_ / "festtexte.txt");
  const test::TLauf lauf = Trocken(Alarm("alarm-1-neu.txt"));
  EXPECT_EQ(test::Abschnitt(lauf.output, "Probleme der Regeldateien:"),
            (Strings{"FEHLER  tags.txt:14: Die Spalte 'STICHWROT' existiert nicht in EINSAETZE",
                     "FEHLER  festtexte.txt: fehlt"}));
  // As in the service: the unknown column fails the tag rules, so the field list stays empty.
  EXPECT_EQ(test::Abschnitt(lauf.output, "Feldliste, Tag-Teil:"), Strings{"(keine)"});
  EXPECT_EQ(Ergebnis(lauf.output), "Kein Einsatz: die Feldliste ist leer.");
  EXPECT_EQ(
      test::Abschnitt(lauf.output, "Log des Probelaufs (nur hier, nicht in halvoranwache.log):"),
      (Strings{"FEHLER | Fehler beim Auslesen der Tags: Die Spalte 'STICHWROT' existiert "
               "nicht in EINSAETZE",
               "EMERGENCY | Kein Inhalt gefunden, es wird kein Einsatz erstellt."}));
}

TEST_F(Probelauf, ReadsPagerTextsAndXmlDocumentsAsTheirChannelsHandThemOn) {
  test::PutFileBytes(out_ / "pager.txt", "4711*B 2*x*Marktplatz*Brunnwalde*Rathaus brennt\r\n");
  const test::TLauf pager = Trocken(out_ / "pager.txt");
  // Read as a free text, the whole line is no tag at all.
  EXPECT_EQ(test::Abschnitt(pager.output, "Feldliste, Tag-Teil:"), Strings{"(keine)"});

  const test::TLauf lauf = Trocken(out_ / "pager.txt", "--pocsag");
  // The line end of the file is not part of the last item.
  EXPECT_EQ(test::Abschnitt(lauf.output, "Feldliste, Tag-Teil:"),
            (Strings{"interne_nummer='4711'", "STICHWORT='B 2'", "STRASSE='Marktplatz'",
                     "ORT='Brunnwalde'", "MELDUNG='Rathaus brennt'"}));
  EXPECT_EQ(test::Abschnitt(lauf.output, "Feldliste, Fest-Teil:"),
            (Strings{"EINSATZART='B'", "OBJEKTNAME='Rathaus'"}));

  const test::TLauf xml =
      Trocken(test::SourceDir() / "tests/evaluation/fixtures/alarm_maue.xml", "--xml");
  const Strings xmlTeil = test::Abschnitt(xml.output, "Feldliste, Tag-Teil:");
  ASSERT_EQ(xmlTeil.size(), 1u);
  EXPECT_TRUE(xmlTeil[0].starts_with("MELDEWEG='MAUE',interne_nummer='2024-121001',"))
      << xmlTeil[0];
}

TEST_F(Probelauf, WithoutTheDatabaseOrTheFileItCannotRun) {
  const test::TLauf fehlt = test::Halvoranwache(
      {"--evaluate", (out_ / "gibtsnicht.txt").string(), "--home", home_.string()}, out_.path());
  EXPECT_EQ(fehlt.exitCode, 1);
  EXPECT_NE(fehlt.output.find("Probelauf nicht möglich: "), std::string::npos) << fehlt.output;

  TIniFile(home_ / "halvoranwache.ini").WriteInteger("Database", "Port", test::FreePort());
  const auto ordner = test::Ordnerinhalt(home_);
  const test::TLauf ohneDb = test::Halvoranwache(
      {"--evaluate", Alarm("alarm-1-neu.txt").string(), "--home", home_.string()}, out_.path());
  EXPECT_EQ(ohneDb.exitCode, 1);
  EXPECT_NE(ohneDb.output.find("Probelauf nicht möglich: "), std::string::npos) << ohneDb.output;
  EXPECT_EQ(test::Ordnerinhalt(home_), ordner);
}

}  // namespace
}  // namespace hw
