// The follow-up actions: the rule files' units and tasks through the legacy task runner, the
// dispatch proposal and what follows it. Telegrams go out at once, in the order of the steps.
#include "takeover/Folgeaktionen.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/FormatSettings.h"
#include "platform/IniKeys.h"
#include "proposal/Vorschlag.h"
#include "takeover/Einstellungen.h"
#include "takeover/QANDatenbank.h"
#include "tasks/GleicheAufgabe.h"
#include "tasks/mdlEinsatzmittel.h"
#include "tasks/mdlQANaufgaben.h"

namespace hw {
namespace {

namespace ein = einstellungen;

constexpr std::string_view kAssign = ":=";

// Reads, which are repeated once on a new connection after a lost link.
constexpr TExec kLesen{.Repeatable = true};

// The values of the lines of rule file `name` whose key occurs in `text`, in file order; none when
// the file does not exist. A line without key (nothing before its first ":=", or no ":=") never
// applies.
std::vector<std::string> Treffer(TKontext& k, std::string_view name, const std::string& text) {
  const std::filesystem::path pfad = k.ProgramFolder / name;
  std::error_code ec;
  // Any other failure than a missing file shows when the file is read.
  if (!std::filesystem::exists(pfad, ec) && !ec) return {};
  std::vector<std::string> werte;
  for (const std::string& zeile : k.RuleFiles.Lines(pfad)) {
    const std::size_t assign = zeile.find(kAssign);
    if (assign == std::string::npos || assign == 0) continue;
    if (text.find(std::string_view(zeile).substr(0, assign)) != std::string::npos) {
      werte.push_back(zeile.substr(assign + kAssign.size()));
    }
  }
  return werte;
}

// The standard task of ID :ID (one row at most: ID is the key), and whether the incident :enr has
// that task already.
const std::string& StandardaufgabeSql() {
  static const std::string sql = "SELECT ANST.*, " +
                                 GleicheAufgabeImEinsatz("ANST.ANSTEUERUNG_ID", "ANST.NAME") +
                                 " AS IM_EINSATZ FROM STANDARD_AUFGABEN ANST WHERE ANST.ID = :ID";
  return sql;
}

// A time of day of OPTIONEN, read with the regional settings.
std::chrono::milliseconds Tageszeit(const std::string& text) {
  std::chrono::milliseconds zeit{0};
  if (!TryStrToTime(text, zeit, GermanFormatSettings())) {
    throw std::runtime_error("'" + text + "' ist keine gültige Zeit");
  }
  return zeit;
}

}  // namespace

void Folgeaktionen(TKontext& k, const std::string& einsatznummer, const std::string& text,
                   bool neu) {
  const bool alarmOffen = DispoandAufgaben(k, einsatznummer, text);
  VorschlagAndStartAufgaben(k, einsatznummer, neu, alarmOffen);
}

bool DispoandAufgaben(TKontext& k, const std::string& einsatznummer, const std::string& text) {
  bool alarm = false;
  try {
    for (const std::string& rufname : Treffer(k, "emdispo.txt", text)) {
      k.Log.Add(6, "EM " + rufname + " zuteilen.");
      const std::string meldung = DispoEinsatzmittel(k, rufname, einsatznummer, k.EMOptionen);
      if (!meldung.empty()) k.Log.Add(5, meldung);
    }
    for (const std::string& id : Treffer(k, "aufgaben.txt", text)) {
      const auto rs = OpenQuery(k.Database, StandardaufgabeSql(),
                                TParams{{"ID", id}, {"enr", einsatznummer}}, kLesen);
      const std::string aufgabe = id + "|" + einsatznummer;
      if (rs->Eof()) {
        k.Log.Add(
            3, "Aufgabe " + aufgabe + " nicht hinzugefügt: keine Standardaufgabe mit dieser ID.");
        continue;
      }
      if (FieldAsBooleanDef(*rs, "IM_EINSATZ", false)) {
        k.Log.Add(5, "Aufgabe " + aufgabe + " nicht hinzugefügt: im Einsatz bereits vorhanden.");
        continue;
      }
      k.Log.Add(5, "Aufgabe hinzufügen: " + aufgabe);
      InsertAufgabe(k, *rs, einsatznummer, "", true, alarm);
    }
  } catch (const std::exception& e) {
    k.Log.Add(3, std::string("Fehler bei DispoandAufgaben: ") + e.what());
  }
  return alarm;
}

void VorschlagAndStartAufgaben(TKontext& k, const std::string& einsatznummer, bool neu,
                               bool alarmOffen) {
  // Released tasks wait for the alarm component's trigger until somebody sends it.
  const auto ausloesen = [&] {
    if (alarmOffen) NotifyServer(k, "ALARM|AUSLOESEN");
    alarmOffen = false;
  };
  try {
    if (Unwettermodus(k.Database)) {
      k.Log.Add(5, "Unwettermodus aktiv, zu diesem Einsatz wird kein Vorschlag ausgeführt.");
      ausloesen();
      return;
    }
    if (Read(k.Ini, ein::VorschlagAktiv) && RunVorschlag(k, einsatznummer)) alarmOffen = false;
    ausloesen();
    if (Read(k.Ini, ein::VorschlagMonitor)) {
      ExecStatement(k.Database, "DELETE FROM OPTIONEN WHERE NAME = 'EINSATZANZEIGE'");
      ExecStatement(k.Database,
                    "INSERT INTO OPTIONEN (NAME,WERT,VISIBLE) VALUES ('EINSATZANZEIGE','" +
                        SqlKey(einsatznummer) + "',0)",
                    {}, TExec{.Cache = false});
      NotifyServer(k, "UPDATE|ANZEIGE");
    }
    if (neu) {
      AddEroeffnungsAufgaben(k, einsatznummer);
    } else {
      k.Log.Add(5,
                "Eröffnungsaufgaben werden nicht hinzugefügt, da Einsatz nur aktualisiert wurde.");
    }
    if (Read(k.Ini, ein::VorschlagLoad)) {
      NotifyServer(k, "EINSATZ|LOAD|" + einsatznummer + "|" + Read(k.Ini, ein::VorschlagPlatz));
    }
  } catch (const std::exception& e) {
    k.Log.Add(3, std::string("Fehler bei VorschlagAndStartAufgaben: ") + e.what());
    ausloesen();
  }
}

bool RunVorschlag(TKontext& k, const std::string& einsatznummer) {
  bool ausgeloest = false;
  try {
    if (GetOption(k.Database, "AAOTIME", "Normal") == "AAO inaktiv") {
      k.Log.Add(5, "Die AAO ist derzeit inaktiv.");
      return false;
    }
    TQANAlarmvorschlag engine(k);
    engine.SetS1Zuteilbar(1);
    engine.SetS2Zuteilbar(2);
    engine.SetTimeStartUnterbesetzt(
        Tageszeit(GetOption(k.Database, "BEGINN_UNTERBESETZT", "07:00")));
    engine.SetTimeEndeUnterbesetzt(Tageszeit(GetOption(k.Database, "ENDE_UNTERBESETZT", "17:00")));
    engine.SetErweitert(true);
    const TQANVorschlag v = engine.MakeAndExecVorschlag(einsatznummer);

    k.Log.Add(5, "Vorschlag ausgeführt. ID: " + std::to_string(v.idAAO));
    for (const TMeldung& m : v.Meldungen) k.Log.Add(5, "Meldung: " + m.Meldung);
    for (const TEinsatzmittelVorschlag& em : v.Einsatzmittel) k.Log.Add(5, "EM: " + em.Rufname);

    NotifyServer(k, "EINSATZ|AUFGABEN|" + einsatznummer);
    NotifyServer(k, "ALARM|AUSLOESEN");
    ausgeloest = true;
    NotifyServer(k, "UPDATE|ANZEIGE");
    for (const TEinsatzmittelVorschlag& em : v.Einsatzmittel) {
      ExecStatement(k.Database,
                    "INSERT INTO HISTORY (RUFNAME, MELDUNG, MELDUNG_KURZ, KANAL) VALUES "
                    "(:RUFNAME, :MELDUNG, :MELDUNG_KURZ, :KANAL)",
                    TParams{{"RUFNAME", em.Rufname},
                            {"MELDUNG", v.ENR + " +"},
                            {"MELDUNG_KURZ", v.ENR},
                            {"KANAL", std::string("#")}});
    }
    for (const TEinsatzmittelVorschlag& em : v.Einsatzmittel) {
      NotifyServer(k, "UPDATE|EMITTEL|" + em.Rufname + "|DISPO");
    }
    for (const std::string& telegramm : v.Telegramme) NotifyServer(k, telegramm);
  } catch (const std::exception& e) {
    k.Log.Add(3, std::string("Fehler bei Vorschlag: ") + e.what());
  }
  return ausgeloest;
}

}  // namespace hw
