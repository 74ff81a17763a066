// The road of one alarm through the running halvoranwache, end to end, for every intake channel:
// a file in the watched directory, a pager message of the POCSAG decoder, a serial message, an SDS
// that the central server announces, a text mail and an XML alarm mail in the POP3 mailbox and in
// the IMAP inbox. Each alarm reports a fire at Marktplatz 5 in the old town of the demo data; it
// must become the same incident with the same position, units, tasks, journal and monitor entry,
// and the central-server simulator must receive exactly the same telegrams for it, in order. Then
// the gates of the follow-up actions (storm mode, the AAO switched off, a second alarm for the
// incident, the load request without workstation), and two channels that deliver in the same
// second.
//
// The service runs on the wall clock; the demo settings are pinned so that the proposal does not
// depend on it (AAO time "Tag", never understaffed).
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <asio/io_context.hpp>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "platform/Text.h"
#include "platform/TextFile.h"
#include "takeover/Database.h"
#include "takeover/QANDatenbank.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/DecoderServer.h"
#include "tests/support/FileBytes.h"
#include "tests/support/GeocodingServers.h"
#include "tests/support/Mailbox.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDb.h"

namespace hw {
namespace {

namespace fs = std::filesystem;

const TConnectionParams& Arbeitsdb() {
  static const TConnectionParams params = test::CreateTestDatabase("alarmweg", true);
  return params;
}

// The demo data with the settings pinned: the AAO time, no understaffed period, the SDS bookmark
// at the start of the (empty) message table.
const std::string& Vorlage() {
  static const std::string name = [] {
    const TConnectionParams params = test::CreateTestDatabase("alarmweg_vorlage", true);
    TDatabase db(params, test::TestClock());
    db.Connect();
    ExecStatement(db, "UPDATE OPTIONEN SET WERT = 'Tag' WHERE NAME = 'AAOTIME'");
    ExecStatement(db,
                  "UPDATE OPTIONEN SET WERT = '00:00' WHERE NAME IN ('BEGINN_UNTERBESETZT', "
                  "'ENDE_UNTERBESETZT')");
    ExecStatement(db,
                  "INSERT INTO OPTIONEN (NAME, WERT, VISIBLE) VALUES ('ES_LASTSDSCHECK', '0', 0)");
    return params.Database;
  }();
  return name;
}

// Rule files of an installation: free texts (files, mails) with "Tag: value" lines, pager texts
// of seven "*"-separated items; two units for a fire on the market square, the works fire brigade's
// group call for every fire of "B 2".
void PutRules(const fs::path& home) {
  test::PutFileBytes(home / "tags.txt",
                     "ENR: :=interne_nummer\r\nArt: :=EINSATZART\r\nStichwort: :=STICHWORT\r\n"
                     "Strasse: :=STRASSE\r\n"
                     "Hausnummer: :=HAUSNUMMER\r\nOrt: :=ORT\r\nOrtsteil: :=ORTSTEIL\r\n");
  test::PutFileBytes(
      home / "pocsag_tags.txt",
      "interne_nummer\r\nEINSATZART\r\nSTICHWORT\r\nSTRASSE\r\nHAUSNUMMER\r\nORT\r\nORTSTEIL\r\n");
  test::PutFileBytes(home / "riclist.txt", "1234567A\r\n");
  for (const char* leer : {"festtexte.txt", "pocsag_festtexte.txt", "replace.txt", "sql.txt"}) {
    test::PutFileBytes(home / leer, "");
  }
  test::PutFileBytes(home / "emdispo.txt",
                     "B 2:=Florian Kalkwerk 52-1\r\nMarktplatz:=Florian Kalkwerk 56-1\r\n");
  test::PutFileBytes(home / "aufgaben.txt", "B 2:=111\r\n");
}

// The alarm in each form.
std::string Freitext(const std::string& enr) {
  return "ENR: " + enr +
         "\r\nArt: B\r\nStichwort: B 2\r\nStrasse: Marktplatz\r\nHausnummer: 5\r\nOrt: "
         "Brunnwalde\r\n"
         "Ortsteil: Altstadt\r\n";
}
std::string Pagertext(const std::string& enr) {
  return enr + "*B*B 2*Marktplatz*5*Brunnwalde*Altstadt";
}
std::string Textmail(const std::string& enr) {
  return "From: leitstelle@example.org\r\nSubject: Alarm\r\n"
         "Content-Type: text/plain; charset=UTF-8\r\n\r\n" +
         Freitext(enr);
}
std::string Xmlmail(const std::string& enr) {
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<MAUE version=\"2.1\">\r\n"
      "<Data header=\"Einsatznummer\"/><Data header=\"Einsatzstichwort\"/>"
      "<Data header=\"Meldebild\"/><Data header=\"Ort\"/>"
      "<Data header=\"Ortsteil\"/><Data header=\"Strasse\"/><Data header=\"Hausnummer\"/>\r\n"
      "<Row><Value value=\"" +
      enr +
      "\"/><Value value=\"Mittelbrand\"/><Value value=\"B 2\"/><Value value=\"Brunnwalde\"/><Value "
      "value=\"Altstadt\"/>"
      "<Value value=\"Marktplatz\"/><Value value=\"5\"/></Row>\r\n</MAUE>\r\n";
  return "From: leitstelle@example.org\r\nSubject: Alarm\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/mixed; boundary=\"grenze\"\r\n\r\n"
         "--grenze\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\nAlarm im Anhang\r\n"
         "--grenze\r\nContent-Type: application/xml\r\n"
         "Content-Disposition: attachment; filename=\"einsatz.xml\"\r\n\r\n" +
         xml + "--grenze--\r\n";
}

// The telegrams the simulator received, in order.
std::vector<std::string> Telegramme(const test::TServiceHome& home) {
  std::vector<std::string> out;
  for (const std::string& zeile : SplitLines(test::SimOutput(home))) {
    if (zeile.starts_with("TELEGRAMM ")) out.push_back(zeile.substr(10));
  }
  return out;
}

using TFolge = std::vector<std::string>;

TFolge operator+(TFolge a, const TFolge& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The telegrams of the demo fire, "<nr>" standing for its number and "<frei>" for the ID of its
// release to the ambulance service. The incident, new or updated:
const TFolge kNeu{"MAP|EINSATZ|<nr>", "EINSATZ|NEW|<nr>"};
// emdispo.txt: the measuring vehicle with its alarm task, then the trailer, which has no task.
const TFolge kZuteilungen{"EINSATZ|AUFGABEN|<nr>",
                          "ALARM|AUSLOESEN",
                          "UPDATE|EMITTEL|Florian Kalkwerk 52-1|DISPO",
                          "EINSATZ|UPDATE|<nr>",
                          "UPDATE|EMITTEL|Florian Kalkwerk 56-1|DISPO",
                          "EINSATZ|UPDATE|<nr>"};
// The proposal: its own three, its units by call sign, then what its tasks collected (the station
// monitor, the hand-over to the watch leader with its journal entry).
const TFolge kVorschlag{"EINSATZ|AUFGABEN|<nr>",
                        "ALARM|AUSLOESEN",
                        "UPDATE|ANZEIGE",
                        "UPDATE|EMITTEL|Florian Brunnwalde 1/33-1|DISPO",
                        "UPDATE|EMITTEL|Florian Brunnwalde 1/46-1|DISPO",
                        "UPDATE|EMITTEL|Florian Brunnwalde 1/46-2|DISPO",
                        "UPDATE|ANZEIGE",
                        "EINSATZ|MASSN|<nr>",
                        "EINSATZ|ROVI|<nr>",
                        "EINSATZ|QANCNEW|<nr>"};
const TFolge kMonitor{"UPDATE|ANZEIGE"};
// The opening tasks: the control room's monitor, a message to both permanent situations, the
// release to the ambulance service, a reminder (no telegram), the siren (an alarm task).
const TFolge kEroeffnung{"UPDATE|ANZEIGE",        "UPDATE|LF|NEWMSG|1",
                         "UPDATE|LF|NEWMSG|3",    "EINSATZ|FREIGABE|<nr>|<frei>",
                         "EINSATZ|AUFGABEN|<nr>", "ALARM|AUSLOESEN"};
TFolge NeuerBrand(const std::string& platz) {
  return kNeu + kZuteilungen + kVorschlag + kMonitor + kEroeffnung +
         TFolge{"EINSATZ|LOAD|<nr>|" + platz};
}

class Alarmweg : public ::testing::Test {
 protected:
  Alarmweg() : db_(Arbeitsdb(), test::TestClock()) {
    db_.Connect();
    test::RestoreAllTables(db_, Vorlage());
  }

  // Starts the simulator and the service with `ini` added to the home's ini file and the rule
  // files in place, and waits until the link is identified and `bereit` holds.
  void Start(
      const std::string& ini, const std::function<bool()>& bereit = [] { return true; }) {
    home_ = std::make_unique<test::TServiceHome>(
        Arbeitsdb(), simPort_, "[Checkdir]\nAktiv=1\nDir=" + eingang_.path().string() + "\n" + ini);
    // The ini file is Windows-1252, like the section's name.
    TIniFile(home_->Ini()).WriteString("MAÜ", "Meldebild", "STICHWORT");
    PutRules(home_->Path());
    test::PutFileBytes(home_->Path() / "listdir.dat", "");
    sim_ = test::StartSim(*home_, simPort_);
    service_ = test::StartService(*home_);
    ASSERT_TRUE(test::RunUntil(io_, [&] { return Telegramme(*home_).size() >= 2 && bereit(); }))
        << Log();
    EXPECT_EQ(Telegramme(*home_), (TFolge{"KONFIG|PROGRAMM|FAXSERVER", "KONFIG|USER|FAXSERVER"}));
    gesehen_ = 2;
  }

  // Stops the service: no level-0 line, and no telegram beyond those the test took.
  void Stop() {
    service_->Signal(SIGTERM);
    EXPECT_EQ(service_->Wait(), 0);
    const auto levels = test::LogLevels(home_->Log());
    EXPECT_EQ(std::count(levels.begin(), levels.end(), "EMERGENCY"), 0) << Log();
    EXPECT_EQ(Telegramme(*home_).size(), gesehen_) << test::SimOutput(*home_);
  }

  std::string Log() const { return home_ ? test::FileBytes(home_->Log()) : ""; }
  bool Geloggt(const std::string& text) const {
    return test::FindLog(test::LogTexts(home_->Log()), text).has_value();
  }

  // Waits until at least `anzahl` telegrams came after those taken so far, and takes all that
  // came.
  TFolge Naechste(std::size_t anzahl) {
    TFolge neu;
    EXPECT_TRUE(test::RunUntil(io_,
                               [&] {
                                 const TFolge alle = Telegramme(*home_);
                                 neu.assign(alle.begin() + static_cast<std::ptrdiff_t>(gesehen_),
                                            alle.end());
                                 return neu.size() >= anzahl;
                               }))
        << Log() << test::SimOutput(*home_);
    gesehen_ += neu.size();
    return neu;
  }
  // Takes the telegrams of the next alarm, which must be those of `erwartet` for the incident of
  // the control-centre number `enr`; returns the incident's number.
  std::string Alarm(const std::string& enr, const TFolge& erwartet) {
    const TFolge neu = Naechste(erwartet.size());
    const std::string nr = Nummer(enr);
    EXPECT_FALSE(nr.empty()) << enr;
    EXPECT_EQ(neu, Mit(nr, erwartet)) << enr;
    return nr;
  }

  // The rows of `sql`, with the incident number bound as ":nr" when the text has it.
  test::TZeilen Zeilen(const std::string& sql, const std::string& nr) {
    return test::Zeilen(db_, sql,
                        sql.find(":nr") == std::string::npos ? TParams{} : TParams{{"nr", nr}});
  }
  std::vector<std::string> Spalte(const std::string& sql, const std::string& nr) {
    std::vector<std::string> werte;
    for (const auto& zeile : Zeilen(sql, nr)) werte.push_back(zeile.at(0));
    return werte;
  }
  // The incident of the control-centre number `enr`; empty unless there is exactly one.
  std::string Nummer(const std::string& enr) {
    const auto zeilen = test::Zeilen(
        db_, "SELECT EINSATZNUMMER FROM EINSAETZE WHERE interne_nummer = :e", {{"e", enr}});
    return zeilen.size() == 1 ? zeilen[0][0] : "";
  }
  // `texte` with "<nr>" standing for the incident number and "<frei>" for its release's ID.
  TFolge Mit(const std::string& nr, TFolge texte) {
    const auto frei = Spalte("SELECT ID FROM einsatz_freigabe WHERE EINSATZNUMMER = :nr", nr);
    for (std::string& t : texte) {
      t = ReplaceAll(ReplaceAll(t, "<nr>", nr), "<frei>", frei.empty() ? "?" : frei[0]);
    }
    return texte;
  }

  // The incident columns the alarm fills or completes, with its position from the house-number
  // data.
  test::TZeilen Einsatz(const std::string& nr) {
    return Zeilen(
        "SELECT interne_nummer, EINSATZART, STICHWORT, STICHWORT_KLARTEXT, ORT, ORTSTEIL, STRASSE, "
        "HAUSNUMMER, CAST(KOORDX AS CHAR), CAST(KOORDY AS CHAR), KOORD_SOURCE, STATUS FROM "
        "EINSAETZE WHERE EINSATZNUMMER = :nr",
        nr);
  }
  std::vector<std::string> Einheiten(const std::string& nr) {
    return Spalte("SELECT RUFNAME FROM EINSATZMITTEL WHERE EINSATZ = :nr ORDER BY RUFNAME", nr);
  }
  // The incident's tasks: text, control code, unit, value, released, closed by.
  test::TZeilen Aufgaben(const std::string& nr) {
    return Zeilen(
        "SELECT TEXT, ANST_ID, IFNULL(RUFNAME, ''), WERT, FREE, CLOSE_USER FROM AUFGABEN WHERE "
        "EINSATZNUMMER = :nr ORDER BY ID",
        nr);
  }

  // Everything the demo fire leaves in the database: the incident, the units in it with one
  // record each and their history rows (the rule file's by the assignment, the proposal's by the
  // follow-up actions), its tasks, the journal; and the monitor entry, which shows `monitor`.
  void PruefeBrand(const std::string& nr, const std::string& enr, const std::string& monitor) {
    EXPECT_EQ(Einsatz(nr), (test::TZeilen{{enr, "B", "B 2", "Mittelbrand", "Brunnwalde", "Altstadt",
                                           "Marktplatz", "5", "10.10232", "51.30128",
                                           "Hausnummerdaten QAN", "Erfasst"}}));
    const std::vector<std::string> einheiten{
        "Florian Brunnwalde 1/33-1", "Florian Brunnwalde 1/46-1", "Florian Brunnwalde 1/46-2",
        "Florian Kalkwerk 52-1", "Florian Kalkwerk 56-1"};
    EXPECT_EQ(Einheiten(nr), einheiten);
    EXPECT_EQ(Spalte("SELECT RUFNAME FROM EM_EINSAETZE WHERE EINSATZNUMMER = :nr AND AKTIV = 1 "
                     "ORDER BY RUFNAME",
                     nr),
              einheiten);
    test::TZeilen history;
    for (const char* em :
         {"Florian Kalkwerk 52-1", "Florian Kalkwerk 56-1", "Florian Brunnwalde 1/33-1",
          "Florian Brunnwalde 1/46-1", "Florian Brunnwalde 1/46-2"}) {
      history.push_back({em, nr + " +", "#"});
    }
    EXPECT_EQ(Zeilen("SELECT RUFNAME, MELDUNG, KANAL FROM HISTORY WHERE MELDUNG_KURZ = :nr ORDER "
                     "BY ID",
                     nr),
              history);
    // The rule files' (the unit's alarm task, the group call), the proposal's (manual, released,
    // run, the HLF's alarm with its radio number, the message), the opening tasks'.
    EXPECT_EQ(
        Aufgaben(nr),
        (test::TZeilen{
            {"Alarmierung Messfahrzeug Kalkwerk", "0", "Florian Kalkwerk 52-1", "", "1", "NULL"},
            {"Sammelruf Werkfeuerwehr", "0", "", "05|SR-KW", "1", "NULL"},
            {"Engstelle Kirchgasse beachten", "-1", "", "NULL", "NULL", "NULL"},
            {"Sirenenalarm Altstadt", "1", "", "07|SIR-BRW-02", "1", "NULL"},
            {"Sammelruf Feuerwehr Brunnwalde", "0", "", "05|SR-BRW", "1", "NULL"},
            {"Einsatz auf Monitor Wache Mitte zeigen", "-2", "", "Mitte", "1", "Vorschlag"},
            {"An Wachleitung übergeben", "-7", "", "wachleitung", "1", "Vorschlag"},
            {"Digitaler Alarm HLF", "0", "Florian Brunnwalde 1/46-1", "7311461", "1", "NULL"},
            {"EM Florian Brunnwalde 1/24-1 nicht verfügbar", "-20", "", "NULL", "NULL", "NULL"},
            {"Einsatz auf Monitor Leitstelle zeigen", "-2", "", "1", "1", "Dispo"},
            {"Lagemeldung an Dauerlage", "-13", "", "Lagemeldung", "1", "Dispo"},
            {"Freigabe Rettungsdienst", "-12", "", "Rettungsdienst", "1", "Dispo"},
            {"Rückmeldung prüfen", "-14", "", "15", "1", "Dispo"},
            {"Sirene Brunnwalde-Mitte", "1", "", "SIR-BRW-01", "1", "NULL"}}));
    EXPECT_EQ(Spalte("SELECT EINTRAG FROM MASSNAHMEN WHERE EINSATZNUMMER = :nr ORDER BY ID", nr),
              (std::vector<std::string>{"Ausgeführt: Einsatz auf Monitor Wache Mitte zeigen",
                                        "Ausgeführt: An Wachleitung übergeben",
                                        "Einsatz per DAZaruvidu an wachleitung gesendet.",
                                        "Ausgeführt: Einsatz auf Monitor Leitstelle zeigen",
                                        "Ausgeführt: Lagemeldung an Dauerlage",
                                        "Ausgeführt: Freigabe Rettungsdienst",
                                        "Ausgeführt: Rückmeldung prüfen"}));
    EXPECT_EQ(Spalte("SELECT WERT FROM OPTIONEN WHERE NAME = 'EINSATZANZEIGE' AND VISIBLE = 0", nr),
              std::vector<std::string>{monitor});
  }

  TDatabase db_;
  asio::io_context io_;
  int simPort_ = test::FreePort();
  test::TempDir eingang_;
  std::unique_ptr<test::TServiceHome> home_;
  std::unique_ptr<test::TChild> sim_;
  std::unique_ptr<test::TChild> service_;
  std::size_t gesehen_ = 0;
};

// An intake channel of the road: the ini lines that switch it on, and how it brings an alarm text
// of the control-centre number `enr`.
struct TKanal {
  const char* name;
  std::string ini;
  std::function<void(const std::string& enr)> alarmieren;
};

// One service with every channel on; each channel brings the demo fire once, on the demo data as
// they were. Then a file and a pager message at the same moment, a fire and a medical emergency:
// each becomes one incident with its own complete telegrams, one alarm after the other.
TEST_F(Alarmweg, EveryChannelCarriesTheAlarmAlongTheWholeRoad) {
  asio::io_context& io = io_;
  test::TDecoderServer decoder(io);
  test::TPtyPair serial;
  test::TTestMailbox pop3("alarmweg_pop3");
  const std::string pop3Ini =
      "[POP3]\nAktiv=1\nChecktime=1\nHost=127.0.0.1\nPort=" +
      std::to_string(test::DovecotPop3Port()) + "\nUsername=" + pop3.User() +
      "\nPasswort=" + test::kDovecotPassword +
      "\nSSL=1\nSTARTTLS=1\nSslCa=" + (test::TestPkiDir() / "ca.crt").string() + "\n";
  // The inbox over TLS from the first byte, which IMAP's SSL chooses by default.
  test::TTestMailbox imap("alarmweg_imap");
  const std::string imapIni = "[IMAP]\nAktiv=1\nChecktime=1\nHost=127.0.0.1\nPort=" +
                              std::to_string(test::DovecotImapsPort()) +
                              "\nUsername=" + imap.User() + "\nPasswort=" + test::kDovecotPassword +
                              "\nSslCa=" + (test::TestPkiDir() / "ca.crt").string() + "\n";
  // In the order they bring their alarm. The watched directory is on in every test (Start). The
  // XML rows come last: from the first of them on, IMAP/MAÜ stays set.
  const TKanal kanaele[] = {
      {"watched directory", "",
       [&](const std::string& enr) {
         test::PutFileBytes(eingang_ / (enr + ".txt"), Freitext(enr));
       }},
      {"POCSAG decoder",
       "[POCSAG]\nAktiv=1\nHost=127.0.0.1\nPort=" + std::to_string(decoder.Port()) + "\n",
       [&](const std::string& enr) {
         decoder.Send(test::TDecoderServer::Standard("1234567", "A", Pagertext(enr)));
       }},
      {"serial port", "[Comport]\nAktiv=1\nPort=" + serial.Device().string() + "\n",
       [&](const std::string& enr) { serial.Write(Pagertext(enr)); }},
      {"SDS", "[CheckSDS]\nAktiv=1\nAbsender=4711\n",
       [&](const std::string& enr) {
         ExecStatement(db_, "INSERT INTO MESSAGING (TYP,ABSENDER,INHALT) VALUES ('T','4711',:t)",
                       {{"t", Pagertext(enr)}});
         sim_->Signal(SIGUSR1);  // "UPDATE|MESSAGING"
       }},
      {"POP3 text mail", pop3Ini, [&](const std::string& enr) { pop3.Deliver(Textmail(enr)); }},
      {"IMAP text mail", imapIni, [&](const std::string& enr) { imap.Deliver(Textmail(enr)); }},
      // IMAP/MAÜ makes every mail an XML alarm, whichever protocol fetched it.
      {"POP3 XML mail", "",
       [&](const std::string& enr) {
         TIniFile(home_->Ini()).WriteString("IMAP", "MAÜ", "1");
         pop3.Deliver(Xmlmail(enr));
       }},
      {"IMAP XML mail", "", [&](const std::string& enr) { imap.Deliver(Xmlmail(enr)); }},
  };
  std::string ini = "[Vorschlag]\nPlatz=Platz 1\n";
  for (const TKanal& kanal : kanaele) ini += kanal.ini;
  Start(ini, [&] { return decoder.Connected(); });

  int folge = 1000;
  for (const TKanal& kanal : kanaele) {
    SCOPED_TRACE(kanal.name);
    const std::string enr = "2024-" + std::to_string(++folge);
    kanal.alarmieren(enr);
    const std::string nr = Alarm(enr, NeuerBrand("Platz 1"));
    PruefeBrand(nr, enr, nr);
    test::RestoreAllTables(db_, Vorlage());
  }
  EXPECT_TRUE(test::RunUntil(io, [&] { return pop3.Count() == 0 && imap.Count() == 0; }));
  TIniFile(home_->Ini()).WriteString("IMAP", "MAÜ", "0");

  // Two channels in the same moment.
  const TFolge notfall = kNeu + TFolge{"EINSATZ|AUFGABEN|<nr>",
                                       "ALARM|AUSLOESEN",
                                       "UPDATE|ANZEIGE",
                                       "UPDATE|EMITTEL|Rotkreuz Brunnwalde 1/82-1|DISPO",
                                       "UPDATE|EMITTEL|Rotkreuz Brunnwalde 1/83-1|DISPO",
                                       "UPDATE|ANZEIGE",
                                       "UPDATE|ANZEIGE",
                                       "UPDATE|LF|NEWMSG|1",
                                       "UPDATE|LF|NEWMSG|3",
                                       "EINSATZ|PAT|<nr>",
                                       "EINSATZ|FREIGABE|<nr>|<frei>",
                                       "EINSATZ|AUFGABEN|<nr>",
                                       "ALARM|AUSLOESEN",
                                       "EINSATZ|LOAD|<nr>|Platz 1"};
  test::PutFileBytes(eingang_ / "brand.txt", Freitext("2024-2001"));
  decoder.Send(test::TDecoderServer::Standard("1234567", "A",
                                              "2024-2002*RD*RD 2*Heideweg*3*Brunnwalde*Nordheide"));
  const TFolge beide = Naechste(NeuerBrand("Platz 1").size() + notfall.size());
  const std::string brand = Nummer("2024-2001");
  const std::string rd = Nummer("2024-2002");
  ASSERT_FALSE(brand.empty());
  ASSERT_FALSE(rd.empty());
  // Incident numbers are given in the order the alarms are taken; the monitor shows the last.
  const bool brandZuerst = std::stoi(brand) < std::stoi(rd);
  const TFolge erwartet = brandZuerst ? Mit(brand, NeuerBrand("Platz 1")) + Mit(rd, notfall)
                                      : Mit(rd, notfall) + Mit(brand, NeuerBrand("Platz 1"));
  EXPECT_EQ(beide, erwartet);
  PruefeBrand(brand, "2024-2001", brandZuerst ? rd : brand);
  EXPECT_EQ(Einheiten(rd),
            (std::vector<std::string>{"Rotkreuz Brunnwalde 1/82-1", "Rotkreuz Brunnwalde 1/83-1"}));
  Stop();
}

// The gates of the follow-up actions, through the watched directory, with the load request on and
// no workstation set: the demo fire, the same alarm again, a fire in storm mode, a fire while the
// AAO is switched off.
TEST_F(Alarmweg, StormModeTheAaoSwitchedOffAndASecondAlarmGoAsTheFollowUpActionsSay) {
  Start("");
  const auto alarmieren = [&](const std::string& datei, const std::string& enr) {
    test::PutFileBytes(eingang_ / datei, Freitext(enr));
  };

  alarmieren("erst.txt", "2024-3001");
  const std::string nr = Alarm("2024-3001", NeuerBrand(""));
  PruefeBrand(nr, "2024-3001", nr);
  const auto ohneMeldungen = [&] {
    return Zeilen(
        "SELECT TEXT, ANST_ID, FREE FROM AUFGABEN WHERE EINSATZNUMMER = :nr AND "
        "ANST_ID <> -20 ORDER BY ID",
        nr);
  };
  const test::TZeilen aufgaben = ohneMeldungen();
  const auto journal = Spalte("SELECT EINTRAG FROM MASSNAHMEN WHERE EINSATZNUMMER = :nr", nr);

  // The same alarm again: the incident is updated, the proposal runs again and finds nothing to
  // add; no unit is assigned, no task added, released or run again, no opening task added.
  alarmieren("noch einmal.txt", "2024-3001");
  EXPECT_EQ(Alarm("2024-3001", {"EINSATZ|UPDATE|<nr>", "EINSATZ|AUFGABEN|<nr>", "ALARM|AUSLOESEN",
                                "UPDATE|ANZEIGE", "UPDATE|ANZEIGE", "EINSATZ|LOAD|<nr>|"}),
            nr);
  EXPECT_EQ(ohneMeldungen(), aufgaben);
  EXPECT_EQ(Spalte("SELECT EINTRAG FROM MASSNAHMEN WHERE EINSATZNUMMER = :nr", nr), journal);
  EXPECT_EQ(Spalte("SELECT COUNT(*) FROM EM_EINSAETZE WHERE EINSATZNUMMER = :nr", nr),
            std::vector<std::string>{"5"});
  // Only the second proposal's messages are new rows.
  EXPECT_EQ(Spalte("SELECT TEXT FROM AUFGABEN WHERE EINSATZNUMMER = :nr AND ANST_ID = -20 ORDER "
                   "BY ID",
                   nr),
            (std::vector<std::string>{"EM Florian Brunnwalde 1/24-1 nicht verfügbar",
                                      "EM-Typ \"HLF%\" bereits 2 im Einsatz aktiv, SOLL: 2",
                                      "EM-Typ \"DLK%\" bereits 1 im Einsatz aktiv, SOLL: 1",
                                      "EM Florian Brunnwalde 1/24-1 nicht verfügbar"}));
  EXPECT_TRUE(
      Geloggt("Eröffnungsaufgaben werden nicht hinzugefügt, da Einsatz nur aktualisiert wurde."));

  // Storm mode: the rule files' units and tasks, and the trigger for the released group call;
  // no proposal, no monitor entry, no opening task, no load request.
  test::RestoreAllTables(db_, Vorlage());
  ExecStatement(db_, "UPDATE OPTIONEN SET WERT = '1' WHERE NAME = 'UNWETTERMODUS'");
  alarmieren("sturm.txt", "2024-3002");
  const std::string sturm = Alarm("2024-3002", kNeu + kZuteilungen + TFolge{"ALARM|AUSLOESEN"});
  EXPECT_TRUE(Geloggt("Unwettermodus aktiv, zu diesem Einsatz wird kein Vorschlag ausgeführt."));
  EXPECT_EQ(Einheiten(sturm),
            (std::vector<std::string>{"Florian Kalkwerk 52-1", "Florian Kalkwerk 56-1"}));
  EXPECT_EQ(Aufgaben(sturm),
            (test::TZeilen{{"Alarmierung Messfahrzeug Kalkwerk", "0", "Florian Kalkwerk 52-1", "",
                            "1", "NULL"},
                           {"Sammelruf Werkfeuerwehr", "0", "", "05|SR-KW", "1", "NULL"}}));
  EXPECT_TRUE(Spalte("SELECT WERT FROM OPTIONEN WHERE NAME = 'EINSATZANZEIGE'", sturm).empty());

  // The AAO switched off: no proposal, but the trigger for the group call, the monitor entry, the
  // opening tasks and the load request.
  test::RestoreAllTables(db_, Vorlage());
  ExecStatement(db_, "UPDATE OPTIONEN SET WERT = 'AAO inaktiv' WHERE NAME = 'AAOTIME'");
  alarmieren("inaktiv.txt", "2024-3003");
  const std::string inaktiv =
      Alarm("2024-3003", kNeu + kZuteilungen + TFolge{"ALARM|AUSLOESEN"} + kMonitor + kEroeffnung +
                             TFolge{"EINSATZ|LOAD|<nr>|"});
  EXPECT_TRUE(Geloggt("Die AAO ist derzeit inaktiv."));
  EXPECT_EQ(Einheiten(inaktiv),
            (std::vector<std::string>{"Florian Kalkwerk 52-1", "Florian Kalkwerk 56-1"}));
  EXPECT_EQ(Spalte("SELECT WERT FROM OPTIONEN WHERE NAME = 'EINSATZANZEIGE'", inaktiv),
            std::vector<std::string>{inaktiv});
  Stop();
}

}  // namespace
}  // namespace hw
