// Incident creation and update, the house-number split, the fire-alarm-system record and the
// administrator's statement file. Statements with values from the alarm bind them; statements
// whose only variable part is the incident number (a number the database gave) carry it in the
// text and go over the text protocol, which costs one round trip like a cached prepared
// statement.
#include "takeover/mdleinsatzuebernahme.h"

#include <exception>
#include <optional>
#include <stdexcept>
#include <variant>

#include "coordinates/mdlkoordinatenermittlung.h"
#include "evaluation/Spalten.h"
#include "platform/Format.h"
#include "platform/IniKeys.h"
#include "platform/Text.h"
#include "platform/TextFile.h"
#include "takeover/Einstellungen.h"
#include "takeover/FeldlisteSchreiben.h"
#include "takeover/QANDatenbank.h"

namespace hw {
namespace {

namespace ein = einstellungen;

constexpr std::string_view kEinsatzAnlegen =
    "INSERT INTO EINSAETZE (EROEFF,EROEFF_BENUTZER,STICHWORT,EINSATZART,STICHWORT_KLARTEXT,"
    "MELDUNGSEINGANG, MELDUNGSEINGANG_BENUTZER, STATUS)  VALUES (CURRENT_TIMESTAMP,"
    "'Halvoran-Wache','0','E','Nicht erfasst', CURRENT_TIMESTAMP,'Halvoran-Wache','Erfasst') "
    "RETURNING EINSATZNUMMER";

// The service's own reads: repeated once on a new connection after a lost link.
const TExec kLesen{.Repeatable = true};

// The first column of the first row as text; no row gives the empty text.
std::string ErsterWert(TKontext& k, const std::string& sql) {
  const auto rs = OpenQuery(k.Database, sql, {}, kLesen);
  return rs->Eof() ? std::string() : rs->Field(0).AsString();
}

// The generated key of an INSERT ... RETURNING.
std::string NeuerSchluessel(TKontext& k, std::string_view insert) {
  const auto rs = OpenQuery(k.Database, insert);
  const std::string schluessel = rs->Eof() ? std::string() : rs->Field(0).AsString();
  return SqlKey(schluessel);
}

// The first text that the tag part assigns to `spalte`; NULL, TRUE and FALSE do not count.
std::optional<std::string> Leitstellennummer(const TFeldliste& feldliste, std::string_view spalte) {
  for (const TZuweisungszeile& zeile : feldliste.Zeilen()) {
    for (const TZuweisung& z : zeile) {
      const std::string* text = std::get_if<std::string>(&z.Wert);
      if (text != nullptr && SameText(z.Spalte, spalte)) return *text;
    }
  }
  return std::nullopt;
}

struct TVorhanden {
  std::string Nummer, Status;
};

// The incident of this year with the alarm's control-centre number. An empty number is no
// number: without this, every alarm without one would update the last incident stored with an
// empty one. An unknown column from the ini file is reported, and no statement is built from it.
std::optional<TVorhanden> VorhandenerEinsatz(TKontext& k, const TFeldliste& feldliste,
                                             const TSpalten* spalten) {
  const std::string spalte = EnrFieldName(k.Ini);
  const std::optional<std::string> nummer = Leitstellennummer(feldliste, spalte);
  if (!nummer || nummer->empty()) return std::nullopt;
  std::optional<TSpalten> gelesen;
  if (spalten == nullptr) spalten = &gelesen.emplace(k.Database);
  std::string bezeichner;
  try {
    bezeichner = spalten->Bezeichner(spalte);
  } catch (const std::runtime_error& e) {
    k.Log.Add(0,
              "%s (ENR_Leitstelle, DB-Field): keine Suche nach einem vorhandenen Einsatz, es "
              "wird ein neuer erstellt.",
              {e.what()});
    return std::nullopt;
  }
  // EROEFF as a range, so that its index serves.
  const auto rs = OpenQuery(k.Database,
                            "SELECT EINSATZNUMMER, STATUS FROM EINSAETZE WHERE " + bezeichner +
                                " = :NUMMER AND EROEFF >= MAKEDATE(YEAR(CURRENT_DATE), 1) AND "
                                "EROEFF < MAKEDATE(YEAR(CURRENT_DATE) + 1, 1)",
                            TParams{{"NUMMER", *nummer}}, kLesen);
  if (rs->Eof()) return std::nullopt;
  return TVorhanden{SqlKey(rs->Field(0).AsString()), rs->Field(1).AsString()};
}

// After a failed insert: the row the insert wrote if the server ran it and only the answer was
// lost on the way back. Such a row still holds nothing but what the insert wrote, has no
// LASTCHANGE_USER yet (the service sets it right after every insert), and is younger than the
// longest the statement and the reconnect can have taken.
std::optional<std::string> UnbeantworteteAnlage(TKontext& k) {
  const TConnectionParams& p = k.Database.Params();
  const std::int64_t sekunden = (p.ConnectTimeout + p.ReadTimeout + p.WriteTimeout).count() + 5;
  try {
    const std::string nummer = ErsterWert(
        k, Format("SELECT EINSATZNUMMER FROM EINSAETZE WHERE EROEFF >= CURRENT_TIMESTAMP - "
                  "INTERVAL %d SECOND AND EROEFF_BENUTZER = 'Halvoran-Wache' AND STATUS = "
                  "'Erfasst' AND STICHWORT = '0' AND EINSATZART = 'E' AND STICHWORT_KLARTEXT = "
                  "'Nicht erfasst' AND LASTCHANGE_USER IS NULL ORDER BY EINSATZNUMMER DESC LIMIT 1",
                  {sekunden}));
    if (nummer.empty()) return std::nullopt;
    k.Log.Add(5, "Der erste Insert wurde ausgeführt, nur seine Antwort ging verloren: Einsatz <" +
                     nummer + "> wird verwendet.");
    return SqlKey(nummer);
  } catch (const std::exception& e) {
    k.Log.Add(3, "Suche nach einem Einsatz aus dem ersten Insert fehlgeschlagen: %s", {e.what()});
    return std::nullopt;
  }
}

// The insert of a new incident, with one reconnect and one more try when it fails. The second
// insert is sent only when the first one left no row, so a lost answer does not open the incident
// twice. Throws when the second insert fails too.
std::string EinsatzAnlegen(TKontext& k) {
  try {
    return NeuerSchluessel(k, kEinsatzAnlegen);
  } catch (const std::exception& e) {
    k.Log.Add(3, "Anlage des Einsatzes fehlgeschlagen: %s", {e.what()});
    k.Log.Add(0, "Fehler bei ExecSQL - Verbindung zur Datenbank wird resetet.");
  }
  try {
    k.Database.Disconnect();
    k.Database.Connect();
    k.Log.Add(5, "Fehlerbedingtes Wiederverbinden erfolgt.");
  } catch (const std::exception& e) {
    k.Log.Add(0, "Fehler bei Wiederverbinden zu Datenbank(%s)", {e.what()});
  }
  if (std::optional<std::string> nummer = UnbeantworteteAnlage(k)) return *nummer;
  try {
    std::string nummer = NeuerSchluessel(k, kEinsatzAnlegen);
    k.Log.Add(5, "Insert nach Fehlerfolge erfolgt.");
    return nummer;
  } catch (const std::exception& e) {
    k.Log.Add(0, "Fehler bei 2. ExecSQL (%s)", {e.what()});
    throw;
  }
}

void Unwetter(TKontext& k, const std::string& n) {
  if (!Unwettermodus(k.Database)) return;
  const std::string nounwetter = ErsterWert(
      k,
      "select stichworte.nounwetter from stichworte inner join einsaetze on "
      "stichworte.stichwort=einsaetze.stichwort and stichworte.einsatzart=einsaetze.einsatzart "
      "where stichworte.einsatzart=einsaetze.einsatzart and "
      "stichworte.stichwort=einsaetze.stichwort and einsaetze.einsatznummer=" +
          n);
  if (nounwetter == "1") return;
  ExecStatement(k.Database, "UPDATE EINSAETZE SET STATUS='Unwetter' WHERE EINSATZNUMMER = " + n);
}

// Whether the alarm writes KOORDX or KOORDY: an assignment of the tag part or a fixed fragment
// naming one of them.
bool LiefertKoordinaten(const TFeldliste& feldliste) {
  const auto koordinate = [](std::string_view text, bool teil) {
    for (const char* spalte : {"KOORDX", "KOORDY"}) {
      if (teil ? ContainsText(text, spalte) : SameText(text, spalte)) return true;
    }
    return false;
  };
  for (const TZuweisungszeile& zeile : feldliste.Zeilen()) {
    for (const TZuweisung& z : zeile) {
      if (koordinate(z.Spalte, false)) return true;
    }
  }
  for (const std::string& fragment : feldliste.Fragmente()) {
    if (koordinate(fragment, true)) return true;
  }
  return false;
}

// Coordinates the alarm brought are transformed (when configured) and marked as the alarm's;
// without any, they are looked up. Coordinates that an updated incident had already are left as
// they are when this alarm brings none: transforming them again would move the incident, and
// they did not come from this alarm.
void Koordinaten(TKontext& k, const std::string& n, bool neu, const TFeldliste& feldliste) {
  std::string kx, ky;
  {
    const auto rs = OpenQuery(
        k.Database, "SELECT KOORDX,KOORDY FROM EINSAETZE WHERE EINSATZNUMMER=" + n, {}, kLesen);
    kx = rs->Field(0).AsString();
    ky = rs->Field(1).AsString();
  }
  if (kx.empty()) {
    FindKoordinaten(k, n);
    return;
  }
  if (!neu && !LiefertKoordinaten(feldliste)) {
    k.Log.Add(7, "Der Alarm bringt keine Koordinaten, die vorhandenen des Einsatzes bleiben.");
    return;
  }
  if (Read(k.Ini, ein::KonvertGkAktiv)) TransformKoordinaten(k, n, kx, ky);
  ExecStatement(k.Database,
                "UPDATE EINSAETZE SET KOORD_SOURCE='Daten Halvoranwache' WHERE EINSATZNUMMER=" + n);
}

// Fills and completes the incident and announces it. Throws at the first failure that is not a
// failed line of the field list.
void Ausfuellen(TKontext& k, const TEinsatzErgebnis& einsatz, const TFeldliste& feldliste) {
  const std::string n = SqlKey(einsatz.Einsatznummer);
  ExecStatement(k.Database,
                "UPDATE EINSAETZE SET LASTCHANGE=CURRENT_TIMESTAMP,LASTCHANGE_USER='Halvoranwache' "
                "WHERE EINSATZNUMMER = " +
                    n);
  SchreibeFeldliste(k, {"EINSAETZE", "EINSATZNUMMER", n}, feldliste,
                    [&k](const std::string& text, const std::string& meldung) {
                      k.Log.Add(3, "Fehler bei UPDATE (" + text + "): " + meldung);
                    });
  if (Read(k.Ini, ein::CompleteStichwortByEinsatzartStichwort)) {
    ExecStatement(k.Database,
                  "update einsaetze e INNER JOIN stichworte s ON e.stichwort=s.stichwort and "
                  "e.einsatzart=s.einsatzart set e.stichwort_klartext=s.stichwort_klartext, "
                  "e.prioritaet=s.prioritaet WHERE e.EINSATZNUMMER=" +
                      n);
  }
  if (Read(k.Ini, ein::CompleteStichwortByStichwortKlartext)) {
    ExecStatement(k.Database,
                  "update einsaetze e INNER JOIN stichworte s ON "
                  "e.STICHWORT_KLARTEXT=s.STICHWORT_KLARTEXT set "
                  "e.stichwort=s.stichwort,e.einsatzart=s.einsatzart, e.prioritaet=s.prioritaet "
                  "WHERE e.EINSATZNUMMER=" +
                      n);
  }
  Unwetter(k, n);
  if (Read(k.Ini, ein::CheckHausnummerAktiv)) SplitHausnummer(k, n);
  RunSqlFile(k, n);
  Koordinaten(k, n, einsatz.Neu, feldliste);
  NotifyServer(k, (einsatz.Neu ? "EINSATZ|NEW|" : "EINSATZ|UPDATE|") + n);
}

void SchreibenBeginnt(TKontext& k) {
  if (k.VorDemSchreiben) k.VorDemSchreiben();
}

// Steps up to the incident number: empty when the alarm creates or updates nothing.
TEinsatzErgebnis Einsatznummer(TKontext& k, const TFeldliste& feldliste, const TSpalten* spalten) {
  using TArt = TEinsatzEntscheidung::TArt;
  const TEinsatzEntscheidung entscheidung = EntscheideEinsatz(k, feldliste, spalten);
  switch (entscheidung.Art) {
    case TArt::Bma:
      SchreibenBeginnt(k);
      IncommingBMA(k, feldliste);
      return {};
    case TArt::Neu: {
      SchreibenBeginnt(k);
      const std::string nummer = EinsatzAnlegen(k);
      k.Log.Add(5, "Neuer Einsatz erstellt. (" + nummer + ")");
      return {nummer, true};
    }
    case TArt::Aktualisieren:
      SchreibenBeginnt(k);
      return {entscheidung.Einsatznummer, false};
    case TArt::KeinInhalt:
    case TArt::Abgeschlossen:
    case TArt::Ignorieren:
      break;
  }
  return {};
}

}  // namespace

TEinsatzEntscheidung EntscheideEinsatz(TKontext& k, const TFeldliste& feldliste,
                                       const TSpalten* spalten) {
  using TArt = TEinsatzEntscheidung::TArt;
  if (Read(k.Ini, ein::BmaAktiv)) return {TArt::Bma, {}};
  if (feldliste.IsEmpty()) {
    k.Log.Add(0, "Kein Inhalt gefunden, es wird kein Einsatz erstellt.");
    return {TArt::KeinInhalt, {}};
  }
  k.Log.Add(7, "Daten: " + TagTeilText(feldliste) + " - " + FestTeilText(feldliste));
  const std::optional<TVorhanden> vorhanden = VorhandenerEinsatz(k, feldliste, spalten);
  if (!vorhanden) return {TArt::Neu, {}};
  k.Log.Add(5, "Einsatz mit der Nummer <" + vorhanden->Nummer + "> bereits im System vorhanden.");
  if (vorhanden->Status == "Geschlossen") {
    k.Log.Add(5, "Einsatz ist bereits abgeschlossen.");
    return {TArt::Abgeschlossen, vorhanden->Nummer};
  }
  if (Read(k.Ini, ein::CheckdoppeltIgnore)) {
    k.Log.Add(5,
              "Vorhandene Einsätze sollen nicht aktualisiert werden. Weitere Verarbeitung findet "
              "nicht statt...");
    return {TArt::Ignorieren, vorhanden->Nummer};
  }
  k.Log.Add(5, "Einsatz  <" + vorhanden->Nummer + "> wird aktualisiert.");
  return {TArt::Aktualisieren, vorhanden->Nummer};
}

TEinsatzErgebnis CreateEinsatz(TKontext& k, const TFeldliste& feldliste, const TSpalten* spalten) {
  TEinsatzErgebnis einsatz;
  try {
    einsatz = Einsatznummer(k, feldliste, spalten);
  } catch (const std::exception& e) {
    k.Log.Add(0, "Fehler bei CreateEinsatz! (%s)", {e.what()});
    return {};
  }
  if (einsatz.Einsatznummer.empty()) return {};
  try {
    Ausfuellen(k, einsatz, feldliste);
  } catch (const std::exception& e) {
    k.Log.Add(0, "Fehler beim Erstellen des Einsatzes! (%s)", {e.what()});
  }
  return einsatz;
}

std::string EnrFieldName(const TIniFile& ini) {
  return LowerCase(Read(ini, ein::EnrLeitstelleDbField));
}

std::optional<std::pair<std::string, std::string>> TrenneHausnummer(std::string_view strasse) {
  const std::string s = Trim(strasse);
  bool ziffer = false;
  for (std::size_t i = s.size(); i-- > 0;) {
    std::size_t breite = 0;  // of the blank that ends the walk: U+0020, or U+00A0 in UTF-8
    if (s[i] == ' ') {
      breite = 1;
    } else if (s[i] == '\xA0' && i > 0 && s[i - 1] == '\xC2') {
      breite = 2;
    }
    if (breite == 0) {
      ziffer = ziffer || (s[i] >= '0' && s[i] <= '9');
      continue;
    }
    if (!ziffer) return std::nullopt;
    return std::pair{Trim(s.substr(0, i + 1 - breite)), Trim(s.substr(i + 1))};
  }
  return std::nullopt;
}

void SplitHausnummer(TKontext& k, const std::string& einsatznummer) {
  const std::string n = SqlKey(einsatznummer);
  const auto geteilt =
      TrenneHausnummer(ErsterWert(k, "SELECT STRASSE FROM EINSAETZE WHERE EINSATZNUMMER=" + n));
  if (!geteilt) return;
  const auto& [strasse, hausnummer] = *geteilt;
  k.Log.Add(5, "UPDATE EINSAETZE SET STRASSE=" + WertText(strasse) +
                   ", HAUSNUMMER=" + WertText(hausnummer) + " WHERE EINSATZNUMMER=" + n);
  ExecStatement(k.Database,
                "UPDATE EINSAETZE SET STRASSE=:STRASSE, HAUSNUMMER=:HAUSNUMMER WHERE "
                "EINSATZNUMMER=:EINSATZNUMMER",
                TParams{{"STRASSE", strasse}, {"HAUSNUMMER", hausnummer}, {"EINSATZNUMMER", n}});
}

void IncommingBMA(TKontext& k, const TFeldliste& feldliste) {
  try {
    k.Log.Add(7, "Verarbeite Daten als BMA-Alarm...");
    const std::string id = NeuerSchluessel(
        k, "INSERT INTO BMA_ALARME (MELDUNGSTYP) VALUES ('Halvoranwache') RETURNING ID");
    k.Log.Add(7, "Datensatz angelegt, ID: " + id);
    SchreibeFeldliste(k, {"BMA_ALARME", "ID", id}, feldliste,
                      [&k](const std::string&, const std::string& meldung) {
                        k.Log.Add(3, "Fehler bei ExecuteSQL: " + meldung);
                      });
    ExecStatement(k.Database,
                  "UPDATE BMA_ALARME SET MELDUNGSTEXT=STICHWORT_KLARTEXT WHERE ID=" + id);
    ExecStatement(k.Database, "UPDATE BMA_ALARME SET ANZEIGENAME=OBJEKTNAME WHERE ID=" + id);
    NotifyServer(k, "UPDATE|BMA");
  } catch (const std::exception& e) {
    k.Log.Add(3, "Fehler bei IncommingBMA: %s", {e.what()});
  }
}

void RunSqlFile(TKontext& k, const std::string& einsatznummer) {
  try {
    const std::string n = SqlKey(einsatznummer);
    for (const std::string& zeile : ReadTextLines(k.ProgramFolder / "sql.txt")) {
      const std::string sql = ReplaceAllText(zeile, "%EINSATZNUMMER%", n);
      ExecStatement(k.Database, sql);
      k.Log.Add(5, "Execsql: " + sql);
    }
  } catch (const std::exception& e) {
    k.Log.Add(0, "Fehler bei ExecSQL! (%s)", {e.what()});
  }
}

}  // namespace hw
