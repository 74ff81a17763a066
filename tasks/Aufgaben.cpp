// The task runner: internal tasks, standard tasks of a unit, telegrams and situation messages. The
// unit assignment itself is in tasks/AufgabenDispo.cpp.
#include "tasks/Aufgaben.h"

#include <stdexcept>

#include "platform/IniFile.h"
#include "platform/Text.h"
#include "takeover/QANDatenbank.h"

namespace hw {
namespace {

// A number that the task data must hold, read as the dispatch system reads it (decimal, or
// hexadecimal with 0x).
std::int32_t Ganzzahl(const std::string& text) {
  int value = 0;
  if (!TryParseInt(Trim(text), value)) {
    throw std::invalid_argument("'" + text + "' ist kein gültiger Integerwert");
  }
  return value;
}

// A column of the current row as a statement value: NULL stays NULL, everything else is bound as
// text and converted by the server.
TValue Spalte(const TResultSet& rs, std::string_view column) {
  const TField& f = rs.FieldByName(column);
  return f.IsNull() ? TValue{} : TValue{f.AsString()};
}

// Whether the standard task of the current row applies to the incident: its SQL_FILTER, an
// administrator's query, must return a row. A filter that fails (bad SQL, a lost link) or that
// does not use the parameter :EINSATZNUMMER (the database layer refuses a parameter that does not
// occur) lets the task apply.
bool FilterLaesstZu(TDatabase& db, const TResultSet& rs, const std::string& einsatznummer) {
  try {
    const auto aufgabe = OpenQuery(db, "SELECT SQL_FILTER FROM STANDARD_AUFGABEN WHERE ID = :ID",
                                   TParams{{"ID", Spalte(rs, "ID")}});
    const std::string filter = FieldAsStringDef(*aufgabe, "SQL_FILTER", "");
    if (filter.empty()) return true;
    return !OpenQuery(db, filter, TParams{{"EINSATZNUMMER", einsatznummer}})->Eof();
  } catch (const TDatabaseError&) {
    return true;
  } catch (const std::invalid_argument&) {
    return true;
  }
}

// Values of alarm tasks that the alarm switch holds back: alarm codes 07, 53 and 02.
bool GesperrterAlarm(std::string_view wert) {
  return wert.starts_with("07|") || wert.starts_with("53|") || wert.starts_with("02|");
}

}  // namespace

void TQANAufgabe::AddTelegramm(const std::string& text) {
  if (regeln_.TelegrammeSofort) {
    NotifyServer(k_, text);
    return;
  }
  for (const std::string& t : slTelegramme) {
    if (SameText(t, text)) return;
  }
  slTelegramme.push_back(text);
}

void TQANAufgabe::Execute(const std::string& einsatznummer, const std::string& wert,
                          const std::string& text, std::int32_t anst_id) {
  Ausfuehren(einsatznummer, wert, text, anst_id, sUsername);
}

void TQANAufgabe::Ausfuehren(const std::string& nr, const std::string& wert,
                             const std::string& text, std::int32_t anst_id,
                             const std::string& user) {
  TDatabase& db = k_.Database;
  InsertMassnahme(k_, nr, "Ausgeführt: " + text, user);
  switch (anst_id) {
    case -2: {
      const std::string anzeige = "EINSATZANZEIGE" + wert;
      ExecStatement(db, "DELETE FROM OPTIONEN WHERE NAME LIKE :NAME", TParams{{"NAME", anzeige}});
      ExecStatement(db, "INSERT INTO OPTIONEN (NAME, WERT, VISIBLE) VALUES (:NAME, :ENR, 0)",
                    TParams{{"NAME", anzeige}, {"ENR", nr}});
      AddTelegramm("UPDATE|ANZEIGE");
      break;
    }
    case -6:
      Oeffnen(regeln_.Vorlage(k_, wert, Ganzzahl(nr)));
      break;
    case -7:
    case -8: {
      const bool bearbeitung = anst_id == -8;
      AddMassnahme(k_, nr,
                   (bearbeitung ? "Einsatz zur Bearbeitung per DAZaruvidu an "
                                : "Einsatz per DAZaruvidu an ") +
                       wert + " gesendet.",
                   user, [this](const std::string& t) { AddTelegramm(t); });
      ExecStatement(db,
                    "INSERT INTO ROVI_EINSAETZE (EINSATZNUMMER, TARGET_USER, TYP, LASTCHANGE) "
                    "VALUES (:ENR, :ZIEL, :TYP, CURRENT_TIMESTAMP)",
                    TParams{{"ENR", nr}, {"ZIEL", wert}, {"TYP", bearbeitung ? 3 : 2}});
      AddTelegramm("EINSATZ|ROVI|" + nr);
      AddTelegramm("EINSATZ|QANCNEW|" + nr);
      break;
    }
    case -9:
      ExecStatement(db, "INSERT INTO PATIENTEN (NAME, EINSATZNUMMER) VALUES ('k.A.', :ENR)",
                    TParams{{"ENR", nr}});
      AddTelegramm("EINSATZ|PAT|" + nr);
      break;
    case -12: {
      const auto freigabe = OpenQuery(
          db,
          "INSERT INTO einsatz_freigabe (EINSATZNUMMER, BENUTZERROLLE, ADD_USER_EXTERNAL) "
          "SELECT :enr, :rolle, :user WHERE NOT EXISTS (SELECT * FROM einsatz_freigabe WHERE "
          "EINSATZNUMMER=:enr AND BENUTZERROLLE=:rolle) RETURNING ID",
          TParams{{"enr", nr}, {"rolle", wert}, {"user", user}});
      if (!freigabe->Eof()) {
        AddTelegramm("EINSATZ|FREIGABE|" + nr + "|" + freigabe->Field(0).AsString());
      } else if (regeln_.FreigabeOhneIdMelden) {
        AddTelegramm("EINSATZ|FREIGABE|" + nr + "|");
      }
      break;
    }
    case -13: {
      const auto lagen = OpenQuery(db, "SELECT ID FROM LF_LAGEN WHERE AKTIV=1 AND DAUERLAGE=1");
      const std::string protokoll = regeln_.Protokoll(k_, wert, Ganzzahl(nr));
      for (; !lagen->Eof(); lagen->Next()) {
        AddLageNachricht(lagen->Field(0).AsString(), "Einsatz #" + nr, protokoll);
      }
      break;
    }
    case -14:
      // Minutes that are no integer are refused here: the server would read them as 0 and
      // create a reminder that is due at once.
      ExecStatement(
          db,
          "INSERT INTO ERINNERUNGEN (ADD_USER, FAELLIGKEIT, BETREFF, EINSATZNUMMER, "
          "ADD_TIMESTAMP) VALUES (:USER, ADDDATE(CURRENT_TIMESTAMP, INTERVAL :MINUTEN "
          "MINUTE), :BETREFF, :ENR, CURRENT_TIMESTAMP)",
          TParams{{"USER", user}, {"MINUTEN", Ganzzahl(wert)}, {"BETREFF", text}, {"ENR", nr}});
      break;
    case -15:
      DispoEM(wert, nr, regeln_.Einsatzmitteloptionen(k_));  // a refusal is no failure here
      break;
    default:
      break;
  }
}

// The opener gets the text as its one argument; a shell never sees it. Whether the opener then
// finds a handler for the text is not followed up, as the dispatch system never did; what keeps
// it from starting at all is logged.
void TQANAufgabe::Oeffnen(const std::string& ziel) {
  if (k_.Oeffner.empty() || !k_.StartDetached) {
    k_.Log.Add(3, "\"%s\" kann nicht geöffnet werden: kein xdg-open vorhanden.", {ziel});
    return;
  }
  try {
    k_.StartDetached(k_.Oeffner.string(), {ziel});
  } catch (const std::exception& e) {
    k_.Log.Add(3, "\"%s\" kann nicht geöffnet werden: %s", {ziel, e.what()});
  }
}

void TQANAufgabe::AddLageNachricht(const std::string& lage, const std::string& betreff,
                                   const std::string& inhalt) {
  TDatabase& db = k_.Database;
  const std::string id =
      OpenQuery(db,
                "INSERT INTO LF_NACHRICHTEN (LAGE, ADD_USER, ADD_FUNKTION, BETREFF, INHALT) "
                "VALUES (:LAGE, 'Halvoranwache', 'Halvoranwache', :BETREFF, :INHALT) RETURNING ID",
                TParams{{"LAGE", lage}, {"BETREFF", betreff}, {"INHALT", inhalt}})
          ->Field(0)
          .AsString();
  const std::int64_t frueher =
      OpenQuery(db, "SELECT COUNT(*) FROM LF_NACHRICHTEN WHERE LAGE = :LAGE AND ID < :ID",
                TParams{{"LAGE", lage}, {"ID", id}})
          ->Field(0)
          .AsInt64();
  ExecStatement(db, "UPDATE LF_NACHRICHTEN SET NUMMER = :NUMMER WHERE ID = :ID",
                TParams{{"NUMMER", frueher + 1}, {"ID", id}});
  AddTelegramm("UPDATE|LF|NEWMSG|" + lage);
}

std::string TQANAufgabe::GetISSI(const std::string& rufname) {
  const auto rs = OpenQuery(
      k_.Database, "SELECT ISSI FROM TETRA_ENDGERAETE WHERE RUFNAME=:rufname and PRIMAER=1",
      TParams{{"rufname", rufname}});
  return FieldAsStringDef(*rs, "ISSI", "");
}

void TQANAufgabe::DoAufgabe(const TResultSet& dataRS, const std::string& einsatznummer,
                            const std::string& rufname, bool& bAlarmAusloesen) {
  DoAufgabe(dataRS, einsatznummer, rufname, true, bAlarmAusloesen);
}

void TQANAufgabe::DoAufgabe(const TResultSet& rs, const std::string& nr, const std::string& rufname,
                            bool alarmschalter, bool& bAlarmAusloesen) {
  TDatabase& db = k_.Database;
  if (!FilterLaesstZu(db, rs, nr)) return;

  // A one-character start mode only: the empty text would be "found" in any list of modes.
  const std::string autoadd = FieldAsStringDef(rs, "AUTOADD", "");
  const bool starten =
      autoadd.size() == 1 &&
      (rufname.empty() ? regeln_.StartOhneRufname.find(autoadd) != std::string_view::npos
                       : autoadd == "1");
  TParams zeile{{"ENR", nr},
                {"RUFNAME", rufname},
                {"TEXT", Spalte(rs, "NAME")},
                {"ANST", Spalte(rs, "ANSTEUERUNG_ID")},
                {"AUFGABE", Spalte(rs, "ID")}};
  if (!starten) {
    const std::string code = FieldAsStringDef(rs, "ANSTEUERUNG_ID", "");
    zeile.Set("ALARM", code == "-5" || code == "-10" ? 0 : 1);
    zeile.Set("WERT", Spalte(rs, "DATEN"));
    ExecStatement(db,
                  "INSERT INTO AUFGABEN (EINSATZNUMMER, RUFNAME, ALARM, TEXT, ANST_ID, WERT, "
                  "AUFGABEN_ID, ADD_TIME, ADD_USER) VALUES (:ENR, :RUFNAME, :ALARM, :TEXT, :ANST, "
                  ":WERT, :AUFGABE, CURRENT_TIMESTAMP, 'EM-Dispo')",
                  zeile);
    return;
  }

  std::string wert = FieldAsStringDef(rs, "DATEN", "");
  if (wert.find("ISSI") != std::string::npos) wert = ReplaceFirst(wert, "ISSI", GetISSI(rufname));
  if (!alarmschalter && GesperrterAlarm(wert)) return;
  zeile.Set("ALARM", alarmschalter ? 1 : 0);
  zeile.Set("WERT", wert);

  const std::int32_t anst_id = FieldAsIntegerDef(rs, "ANSTEUERUNG_ID", 0);
  if (anst_id > -2) {  // an alarm task: released for the alarm component
    bAlarmAusloesen = true;
    ExecStatement(db,
                  "INSERT INTO AUFGABEN (EINSATZNUMMER, RUFNAME, ALARM, TEXT, ANST_ID, WERT, "
                  "AUFGABEN_ID, ADD_TIME, ADD_USER, FREE) VALUES (:ENR, :RUFNAME, :ALARM, :TEXT, "
                  ":ANST, :WERT, :AUFGABE, CURRENT_TIMESTAMP, 'EM-Dispo', 1)",
                  zeile);
    return;
  }
  zeile.Set("RESULT", regeln_.StartResultEins ? TValue{std::string("1")} : TValue{});
  ExecStatement(db,
                "INSERT INTO AUFGABEN (EINSATZNUMMER, RUFNAME, ALARM, TEXT, ANST_ID, WERT, "
                "AUFGABEN_ID, ADD_TIME, ADD_USER, FREE, CLOSE_TIME, CLOSE_USER, RESULT) VALUES "
                "(:ENR, :RUFNAME, :ALARM, :TEXT, :ANST, :WERT, :AUFGABE, CURRENT_TIMESTAMP, "
                "'EM-Dispo', 1, CURRENT_TIMESTAMP, 'Dispo', :RESULT)",
                zeile);
  Ausfuehren(nr, wert, FieldAsStringDef(rs, "NAME", ""), anst_id,
             regeln_.StartUser.empty() ? sUsername : std::string(regeln_.StartUser));
}

std::string TQANAufgabe::AddEMAufgaben(const std::string& rufname, const std::string& nr,
                                       const std::string& status, bool alarmschalter) {
  try {
    // The empty status is no status: it matches only the tasks that name no status (POSITION
    // would find the empty text at the start of every list).
    const auto rs = OpenQuery(
        k_.Database,
        "SELECT * FROM STANDARD_AUFGABEN where (rufname=:rufname) and ((:status <> '' AND "
        "position(:status in in_status) > 0) OR (in_status IS NULL) OR (in_status = ''))",
        TParams{{"rufname", rufname}, {"status", status}});
    bool alarm = false;
    for (; !rs->Eof(); rs->Next()) DoAufgabe(*rs, nr, rufname, alarmschalter, alarm);
    if (rs->RecordCount() > 0) {
      AddTelegramm("EINSATZ|AUFGABEN|" + nr);
      if (alarm) AddTelegramm("ALARM|AUSLOESEN");
    }
    return "";
  } catch (const std::exception& e) {
    return std::string("Fehler beim Hinzufügen der EM-Aufgaben: ") + e.what();
  }
}

}  // namespace hw
