// The whole road of an alarm against the local MariaDB: 500 realistic fax alarm texts go
// through EvaluateAlarmText as the service runs it (rule files of a few hundred lines read for
// every alarm, the replaced copy in "old", the log file at level 7, house-number splitting and
// coordinates, one alarm in ten with Gauss-Krüger coordinates for geowandler), and then through
// the follow-up actions with the dispatch proposal on the demo data; the units it sent are
// released after each alarm, so that every alarm proposes. Half of the alarms open an incident,
// the other half update one. Every statement an alarm sends is recorded and, right after the
// alarm, replayed bare on the same connection, so the ratio of the two times shows what the
// service adds to the round trips it needs, whatever the machine's speed. No geocoding service
// is set up, so no alarm waits for one.
// Connection from HW_TEST_MDB_HOST/PORT/USER/PASSWORD, database HW_BENCH_DB with the schema and
// the demo data loaded (bench/alarm.sh does both). With --statements it also lists the statements
// of the first alarm that opens an incident and of the first that updates one.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchServer.h"
#include "bench/Quantile.h"
#include "evaluation/mdleinsatzauswertung.h"
#include "platform/TextFile.h"
#include "service/LogFile.h"
#include "service/ServiceLog.h"
#include "takeover/Folgeaktionen.h"
#include "takeover/QANDatenbank.h"
#include "tasks/EinsatzmittelOptionen.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kAlarme = 500;
constexpr int kAufwaermen = 20;

// A rule file as the centre's editors save it: Windows-1252, CR LF.
void Schreibe(const fs::path& datei, const std::vector<std::string>& zeilen) {
  std::ofstream out(datei, std::ios::binary);
  for (const std::string& z : zeilen) out << hw::Utf8ToAnsi(z) << "\r\n";
  if (!out) throw std::runtime_error("cannot write " + datei.string());
}

// Rule files as a dispatch centre grows them: the rules the alarms need, among many for other
// formats, places and keywords.
void RegelnSchreiben(const fs::path& ordner) {
  std::vector<std::string> replace = {
      "~1ALARMFAX:=Alarmfax",          "#13#10#13#10:=#13#10",
      "regex:(\\S) {2,}: :=$1: ",      "Tel.: :=Telefon: ",
      "Mitteiler: :=Meldender: ",      "regex:Ort: \\d{5} :=Ort: ",
      "regex:str\\. (\\d):=straße $1", "&nbsp;:= ",
  };
  std::vector<std::string> tags = {
      "Einsatznummer: :=interne_nummer",
      "Alarmzeit: :=MELDUNGSEINGANG",
      "Einsatzstichwort: :=STICHWORT",
      "Einsatzart: :=EINSATZART",
      "Ort: :=ORT",
      "Ortsteil: :=ORTSTEIL",
      "Strasse: :=STRASSE",
      "Objekt: :=OBJEKTNAME",
      "Station: :=STATION",
      "Meldender: :=MELDENDER",
      "Telefon: :=MELDEWEG_TELEFON",
      "Bemerkung: :=BEMERKUNG",
      "Meldung: :=MELDUNG",
      "Rechtswert: :=KOORDX",
      "Hochwert: :=KOORDY",
  };
  std::vector<std::string> fest = {
      "Alarmfax:=MELDEWEG='Fax'",
      "regex:\\d Personen? vermisst:=PATIENTENZAHL=2",
      "regex:\\bDLK\\b:=ALARMSTUFE='2'",
  };
  const char* orte[] = {"Brunnwalde", "Nordheim", "Südfeld",   "Ostdorf",  "Westhausen",
                        "Bergheim",   "Talbach",  "Waldrand",  "Seeufer",  "Hochstein",
                        "Altmark",    "Neudorf",  "Kirchberg", "Mühlbach", "Sandhausen"};
  const char* formate[] = {"ENR", "E-Nr.", "Auftragsnummer", "Vorgang", "Alarm-Nr."};
  for (const char* ort : orte) {
    replace.push_back(std::string("OT ") + ort + ":=Ortsteil: " + ort);
    replace.push_back(std::string("regex:\\b") + ort + "-(Nord|Süd|Ost|West)\\b:=" + ort + " $1");
    replace.push_back(std::string("~1Gemeinde ") + ort + ":=" + ort);
    fest.push_back(std::string("Einsatzbereich ") + ort + ":=STATION='" + ort + "'");
    fest.push_back(std::string("regex:^Wache ") + ort + "\\b:=ALARMSTUFE='1'");
  }
  for (const char* s : {"B", "TH", "ABC", "RD", "W", "BMA", "VU", "P", "G", "S", "K", "HLF"}) {
    for (int i = 1; i <= 8; ++i) {
      const std::string n = std::to_string(i);
      replace.push_back(std::string(s) + n + " :=" + s + " " + n + " ");
      replace.push_back(std::string("regex:\\b") + s + "\\s*-\\s*" + n + "\\b:=" + s + " " + n);
      fest.push_back(std::string("Stichwort alt: ") + s + n + ":=STICHWORT='" + s + " " + n + "'");
    }
  }
  for (const char* f : formate) {
    tags.push_back(std::string(f) + ": :=interne_nummer");
    tags.push_back(std::string(f) + ":=interne_nummer");
  }
  for (const char* t : {"Anrufer", "Melder", "Rückruf", "Hinweis", "Zusatz", "Gebäude", "Etage",
                        "Zufahrt", "PLZ", "Gemeinde", "Kreis", "Lage"}) {
    tags.push_back(std::string("Alt-") + t + ": :=BEMERKUNG");
  }
  std::printf("rule files: replace.txt %zu lines, tags.txt %zu, festtexte.txt %zu\n",
              replace.size(), tags.size(), fest.size());
  Schreibe(ordner / "replace.txt", replace);
  Schreibe(ordner / "tags.txt", tags);
  Schreibe(ordner / "festtexte.txt", fest);
  Schreibe(ordner / "sql.txt",
           {"UPDATE EINSAETZE SET EINSATZKENNUNG='FAX' WHERE EINSATZNUMMER=%EINSATZNUMMER%"});
}

struct TAdresse {
  const char *Ortsteil, *Strasse, *Objekt;
};

// Alarm i. Alarms i and i + kAlarme / 2 carry the same control-centre number: the second
// updates the incident of the first. One in ten brings Gauss-Krüger coordinates.
std::string Alarmtext(int i) {
  static const TAdresse adressen[] = {
      {"Altstadt", "Hauptstr. 12a", "Wohn- und Geschäftshaus"},
      {"Altstadt", "Hauptstr. 12", "Bäckerei Korn"},
      {"Nordheide", "Hauptstr. 87", "Autohaus Nord"},
      {"Altstadt", "Marktplatz 5", "Apotheke am Markt"},
      {"Altstadt", "Lindenallee 12", "Seniorenheim Lindenhof"},
      {"Nordheide", "Heideweg 3", "Gymnasium am Heidberg"},
      {"Mühlbach", "Mühlenweg 7", "Mühle"},
      {"Altstadt", "Kirchgasse 4", "Pfarrhaus"},
  };
  static const char* stichworte[][2] = {{"B 1", "B"},   {"B 2", "B"},      {"TH 1", "TH"},
                                        {"RD 1", "RD"}, {"TH Baum", "TH"}, {"RD 2", "RD"}};
  const int nr = i % (kAlarme / 2);
  const TAdresse& a = adressen[nr % 8];
  const auto& s = stichworte[(nr + i / (kAlarme / 2)) % 6];
  std::string text =
      "Leitstelle Brunnwalde  -  ALARMFAX\r\n"
      "==================================================\r\n"
      "Einsatznummer     : 2024-" +
      std::to_string(130000 + nr) +
      "\r\n"
      "Alarmzeit         : 16.12.2024 08:" +
      std::to_string(10 + nr % 50) +
      ":12\r\n"
      "Einsatzstichwort  : " +
      s[0] +
      "\r\n"
      "Einsatzart        : " +
      s[1] +
      "\r\n"
      "--------------------------------------------------\r\n"
      "Einsatzort\r\n"
      "Ort               : 37999 Brunnwalde\r\n"
      "Ortsteil          : " +
      a.Ortsteil +
      "\r\n"
      "Strasse           : " +
      a.Strasse +
      "\r\n"
      "Objekt            : " +
      a.Objekt +
      "\r\n"
      "Station           : " +
      std::to_string(1 + nr % 4) + ". OG\r\n";
  if (i % 10 == 3) {
    text += "Rechtswert        : 4367" + std::to_string(100 + nr % 800) +
            ",5\r\n"
            "Hochwert          : 5686" +
            std::to_string(100 + nr % 800) + ",25\r\n";
  }
  text +=
      "--------------------------------------------------\r\n"
      "Mitteiler         : Erika Mustermann\r\n"
      "Tel.              : 0170 " +
      std::to_string(1000000 + nr) +
      "\r\n"
      "Bemerkung         : Rauch dringt aus Fenster, 2 Personen vermisst\r\n"
      "Meldung           : Nachbarin meldet starke Rauchentwicklung.\r\n\r\n\r\n"
      "--------------------------------------------------\r\n"
      "Alarmierte Einsatzmittel: HLF 20 Brunnwalde 1, DLK 23/12, RTW 1\r\n";
  return text;
}

struct TAnweisung {
  std::string Sql;
  hw::TParams Params;
  hw::TExec Exec;
};

double Millis(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

// The statements of one alarm, in order, each with the number of times it came in a row.
void ListStatements(const char* title, const std::vector<TAnweisung>& anweisungen) {
  std::printf("%s: %zu statements\n", title, anweisungen.size());
  for (std::size_t i = 0; i < anweisungen.size();) {
    std::size_t n = 1;
    while (i + n < anweisungen.size() && anweisungen[i + n].Sql == anweisungen[i].Sql) ++n;
    std::string sql = anweisungen[i].Sql;
    std::replace(sql.begin(), sql.end(), '\n', ' ');
    if (sql.size() > 150) sql = sql.substr(0, 147) + "...";
    std::printf("  %s%s\n", n > 1 ? ("(" + std::to_string(n) + "x) ").c_str() : "", sql.c_str());
    i += n;
  }
}

int main(int argc, char** argv) {
  const bool listStatements = argc > 1 && std::string(argv[1]) == "--statements";
  try {
    char vorlage[] = "/tmp/hwbench-alarm.XXXXXX";
    if (mkdtemp(vorlage) == nullptr) throw std::runtime_error("mkdtemp failed");
    const fs::path ordner = vorlage;
    RegelnSchreiben(ordner);
    {
      hw::TIniFile setup(ordner / "halvoranwache.ini");
      setup.WriteBool("CheckHausnummer", "Aktiv", true);
      setup.WriteBool("KonvertGK", "Aktiv", true);
    }

    const hw::TSystemClock clock;
    hw::TDatabase db(hw::bench::ServerParams(hw::bench::Env("HW_BENCH_DB")), clock);
    db.Connect();
    hw::TIniFile ini(ordner / "halvoranwache.ini");
    std::unique_ptr<hw::TLogFile> logFile =
        std::make_unique<hw::TLogFile>(clock, ordner / "halvoranwache.log", 7, hw::logrotNone);
    hw::TServiceLog log(logFile);
    int neu = 0, aktualisiert = 0;
    bool einheitenGesendet = false;
    const hw::TEinsatzmittelOptionen emOptionen;
    hw::TTextFileCache ruleFiles;
    hw::TKontext k{
        .Log = log,
        .Ini = ini,
        .Database = db,
        .Clock = clock,
        .ProgramFolder = ordner,
        .ToolFolder = fs::path(HW_GEOWANDLER).parent_path(),
        .SendTelegramm =
            [&](const std::string& t) {
              neu += t.starts_with("EINSATZ|NEW|") ? 1 : 0;
              aktualisiert += t.starts_with("EINSATZ|UPDATE|") ? 1 : 0;
              einheitenGesendet = einheitenGesendet || t.starts_with("UPDATE|EMITTEL|");
            },
        .Secrets =
            [] {
              return hw::TSecrets{std::string(48, 'x'), "abc"};
            },
        .CheckDB = [] { return true; },
        .ResetLebenszeichenTimer = [] {},
        .EMOptionen = emOptionen,
        .RuleFiles = ruleFiles,
    };
    k.Folgeaktionen = [&k](const std::string& nummer, const std::string& text, bool istNeu) {
      hw::Folgeaktionen(k, nummer, text, istNeu);
    };
    // The units the proposal sent are free again, as in the demo data.
    const auto freigeben = [&db] {
      hw::ExecStatement(db,
                        "UPDATE EINSATZMITTEL SET EINSATZ = NULL, EINSATZNUMMER = NULL, "
                        "VORDISPONIERT = NULL, ABSCHNITT = NULL, AUFTRAG = NULL");
      hw::ExecStatement(db, "UPDATE EM_EINSAETZE SET AKTIV = 0");
    };
    hw::ExecStatement(db, "DELETE FROM EINSAETZE");

    std::vector<TAnweisung> aufnahme;
    bool aufnehmen = true;
    db.SetStatementObserver([&](std::string_view sql, const hw::TParams& p, hw::TExec e) {
      if (aufnehmen) aufnahme.push_back({std::string(sql), p, e});
    });
    // Warm-up alarms of their own numbers, so prepared statements and caches are in place.
    for (int i = 0; i < kAufwaermen; ++i) {
      std::string text = Alarmtext(i);
      text.replace(text.find("2024-"), 5, "2023-");
      hw::EvaluateAlarmText(k, text);
      freigeben();
    }
    neu = aktualisiert = 0;
    int vorschlaege = 0;

    std::vector<double> alarm, alarmOhneKonverter, mitKonverter, replay, replayOhneKonverter;
    std::vector<TAnweisung> ersteNeue, ersteAktualisierung;
    std::uint64_t anweisungen = 0, rundreisen = 0;
    for (int i = 0; i < kAlarme; ++i) {
      const std::string text = Alarmtext(i);
      aufnahme.clear();
      einheitenGesendet = false;
      const std::uint64_t vorher = db.RoundTrips();
      auto start = Clock::now();
      if (hw::EvaluateAlarmText(k, text).empty())
        throw std::runtime_error("alarm without incident");
      alarm.push_back(Millis(Clock::now() - start));
      rundreisen += db.RoundTrips() - vorher;
      anweisungen += aufnahme.size();
      vorschlaege += einheitenGesendet ? 1 : 0;
      if (i == 0) ersteNeue = aufnahme;
      if (i == kAlarme / 2) ersteAktualisierung = aufnahme;

      aufnehmen = false;
      start = Clock::now();
      for (const TAnweisung& a : aufnahme) {
        try {
          db.Execute(a.Sql, a.Params, a.Exec);
        } catch (const hw::TDatabaseError&) {
          // refused as in the alarm (a value too long for its column): a round trip all the same
        }
      }
      replay.push_back(Millis(Clock::now() - start));
      freigeben();
      aufnehmen = true;
      if (text.find("Rechtswert") == std::string::npos) {
        alarmOhneKonverter.push_back(alarm.back());
        replayOhneKonverter.push_back(replay.back());
      } else {
        mitKonverter.push_back(alarm.back());
      }
    }
    db.SetStatementObserver({});

    const auto summe = [](const std::vector<double>& v) {
      double s = 0;
      for (const double x : v) s += x;
      return s;
    };
    std::printf("alarms: %d (%d new incidents, %d updates), %zu with Gauss-Krüger coordinates\n",
                kAlarme, neu, aktualisiert, alarm.size() - alarmOhneKonverter.size());
    std::printf("alarms whose dispatch proposal sent units: %d\n", vorschlaege);
    std::printf("time per alarm: median %.3f ms, 99th percentile %.3f ms\n",
                hw::bench::Quantile(alarm, 0.5), hw::bench::Quantile(alarm, 0.99));
    std::printf("per alarm: %.1f SQL statements, %.1f round trips\n",
                static_cast<double>(anweisungen) / kAlarme,
                static_cast<double>(rundreisen) / kAlarme);
    std::printf("bare replay of the same statements: median %.3f ms per alarm\n",
                hw::bench::Quantile(replay, 0.5));
    std::printf(
        "ratio alarm / bare replay: %.2f without the converter start (the alarms without "
        "Gauss-Krüger coordinates), %.2f over all alarms\n",
        summe(alarmOhneKonverter) / summe(replayOhneKonverter), summe(alarm) / summe(replay));
    std::printf(
        "the converter apart: median %.3f ms per alarm with Gauss-Krüger coordinates, %.3f ms "
        "without; no geocoding service (none set up)\n",
        hw::bench::Quantile(mitKonverter, 0.5), hw::bench::Quantile(alarmOhneKonverter, 0.5));
    if (listStatements) {
      ListStatements("statements of a new incident (alarm 1)", ersteNeue);
      ListStatements("statements of an update (alarm 251)", ersteAktualisierung);
    }
    std::error_code ec;
    fs::remove_all(ordner, ec);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_alarm: %s\n", e.what());
    return 1;
  }
}
