// The dry run of one alarm text: the service's own evaluation and decision on a context whose
// log collects the lines and whose telegram sink and key file refuse to be used.
#include "service/Probelauf.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "evaluation/Feldliste.h"
#include "evaluation/mdleinsatzauswertung.h"
#include "intake/Einstellungen.h"
#include "intake/FileDirPass.h"
#include "intake/mdlfiledir.h"
#include "platform/IniFile.h"
#include "platform/IniKeys.h"
#include "platform/Log.h"
#include "platform/RegularFile.h"
#include "platform/TextFile.h"
#include "platform/TextFileCache.h"
#include "service/Einstellungen.h"
#include "service/LogFile.h"
#include "service/Pruefung.h"
#include "takeover/Database.h"
#include "takeover/mdleinsatzuebernahme.h"
#include "tasks/EinsatzmittelOptionen.h"

namespace hw {
namespace {

namespace fs = std::filesystem;

// The log of the dry run: the lines are kept and printed, never written to a file.
class TProbelaufLog final : public TLog {
 public:
  using TLog::Add;
  void Add(int level, std::string_view text) noexcept override {
    try {
      Zeilen.emplace_back(level, text);
    } catch (...) {
      // Out of memory: the line is lost, as a log that cannot take it loses it.
    }
  }
  std::vector<std::pair<int, std::string>> Zeilen;
};

// The text of the file as the channel of its kind hands it to the evaluation: an alarm file as
// the directory watch reads it; an XML document as the mail intake decodes an attachment; a pager
// text decoded as a text file (byte-order mark, else Windows-1252), without the line end that a
// file has and a decoder's message has not.
std::string AlarmText(const fs::path& datei, TAlarmart art, const TIniFile& ini) {
  const std::string bytes = ReadRegularFile(datei, kMaxAlarmFileBytes);
  switch (art) {
    case TAlarmart::MaueXml:
      return DecodeXmlBytes(bytes);
    case TAlarmart::Pocsag: {
      std::string text = DecodeTextBytes(bytes);
      if (text.ends_with('\n')) text.pop_back();
      if (text.ends_with('\r')) text.pop_back();
      return text;
    }
    case TAlarmart::Alarmtext:
      break;
  }
  return AlarmFileText(bytes, Read(ini, einstellungen::CheckdirUtf8Decode));
}

struct TRegeln {
  const char* Beschreibung;
  std::vector<std::pair<const char*, TRegeldatei>> Dateien;
};

TRegeln RegelnFuer(TAlarmart art) {
  switch (art) {
    case TAlarmart::Pocsag:
      return {"Pager- oder SDS-Text",
              {{"replace.txt", TRegeldatei::Ersetzung},
               {"pocsag_tags.txt", TRegeldatei::PocsagTags},
               {"pocsag_festtexte.txt", TRegeldatei::Festtexte}}};
    case TAlarmart::MaueXml:
      return {"XML-Alarmdokument", {{"festtexte.txt", TRegeldatei::Festtexte}}};
    case TAlarmart::Alarmtext:
      break;
  }
  return {"Alarmtext",
          {{"replace.txt", TRegeldatei::Ersetzung},
           {"tags.txt", TRegeldatei::Tags},
           {"festtexte.txt", TRegeldatei::Festtexte}}};
}

std::string Ergebnis(const TEinsatzEntscheidung& e) {
  using TArt = TEinsatzEntscheidung::TArt;
  switch (e.Art) {
    case TArt::Neu:
      return "Ein neuer Einsatz würde erstellt.";
    case TArt::Aktualisieren:
      return "Einsatz <" + e.Einsatznummer + "> würde aktualisiert.";
    case TArt::Abgeschlossen:
      return "Kein Einsatz: Einsatz <" + e.Einsatznummer +
             "> mit dieser Leitstellennummer ist abgeschlossen.";
    case TArt::Ignorieren:
      return "Kein Einsatz: Einsatz <" + e.Einsatznummer +
             "> mit dieser Leitstellennummer besteht, und [Checkdoppelt] Ignore ist an.";
    case TArt::Bma:
      return "Kein Einsatz: [BMA] Aktiv ist an, die Feldliste würde in BMA_ALARME gespeichert.";
    case TArt::KeinInhalt:
      break;
  }
  return "Kein Einsatz: die Feldliste ist leer.";
}

void Drucke(std::ostream& out, const std::string& titel, const std::vector<std::string>& zeilen) {
  out << "\n" << titel << "\n";
  if (zeilen.empty()) out << "  (keine)\n";
  for (const std::string& zeile : zeilen) out << (zeile.empty() ? "" : "  ") << zeile << "\n";
}

}  // namespace

int RunEvaluate(const fs::path& home, const fs::path& datei, TAlarmart art, std::ostream& out,
                std::ostream& err) {
  TIniFile ini(home / kIniFileName);
  const TSystemClock clock;
  TDatabase db(DatabaseParams(ini), clock);
  TProbelaufLog log;
  TTextFileCache regeldateien;
  const TEinsatzmittelOptionen emOptionen;  // the follow-up actions that use them do not run
  TKontext k{
      .Log = log,
      .Ini = ini,
      .Database = db,
      .Clock = clock,
      .ProgramFolder = home,
      .SendTelegramm =
          [](const std::string&) {
            throw std::logic_error("Ein Probelauf sendet keine Telegramme.");
          },
      .Secrets = []() -> TSecrets {
        throw std::logic_error("Ein Probelauf liest keine Schlüsseldatei.");
      },
      .CheckDB = [&db] { return db.Connected(); },
      .ResetLebenszeichenTimer = [] {},
      .EMOptionen = emOptionen,
      .RuleFiles = regeldateien,
  };
  const TRegeln regeln = RegelnFuer(art);
  TAuswertung auswertung;
  TEinsatzEntscheidung entscheidung;
  std::vector<TBefund> befunde;
  try {
    const std::string text = AlarmText(datei, art, ini);
    db.Connect();
    const TSpalten spalten(db);
    auswertung = Auswerten(k, spalten, art, text, false);
    entscheidung = EntscheideEinsatz(k, auswertung.Feldliste, &spalten);
    for (const auto& [name, regeldatei] : regeln.Dateien) {
      PruefeRegeldatei(home / name, regeldatei, &spalten, befunde);
    }
  } catch (const std::exception& e) {
    err << "Probelauf nicht möglich: " << e.what() << "\n";
    return 1;
  }

  out << "Probelauf für " << datei.string() << " als " << regeln.Beschreibung << " in "
      << home.string() << " (es wird nichts geschrieben und nichts gesendet)\n";
  Drucke(out, art == TAlarmart::MaueXml ? "Dokument:" : "Text nach replace.txt:",
         SplitLines(auswertung.Text));
  std::vector<std::string> tagTeil;
  for (const TZuweisungszeile& zeile : auswertung.Feldliste.Zeilen()) {
    tagTeil.push_back(ZeilenText(zeile));
  }
  Drucke(out, "Feldliste, Tag-Teil:", tagTeil);
  Drucke(out, "Feldliste, Fest-Teil:", auswertung.Feldliste.Fragmente());
  out << "\nErgebnis: " << Ergebnis(entscheidung) << "\n";
  std::vector<std::string> probleme;
  for (const TBefund& b : befunde) probleme.push_back(BefundZeile(b, home));
  Drucke(out, "Probleme der Regeldateien:", probleme);
  std::vector<std::string> protokoll;
  for (const auto& [level, text] : log.Zeilen) {
    protokoll.push_back(std::string(LogLevelName(level)) + " | " +
                        TQANLogFileBasics::ReplaceNotPrintableChars(text));
  }
  Drucke(out, "Log des Probelaufs (nur hier, nicht in halvoranwache.log):", protokoll);
  return 0;
}

}  // namespace hw
