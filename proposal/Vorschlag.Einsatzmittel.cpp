// Pre-assignment of units: by the vehicle types of the incident's keyword along the station order,
// by the call signs that the AAO names, and by the substitutes of a named unit that is not
// available. A unit is pre-assigned by writing the incident number into its VORDISPONIERT.
#include <string>

#include "platform/TextFile.h"
#include "proposal/Vorschlag.h"
#include "takeover/QANDatenbank.h"

namespace hw {
namespace {

// A unit that may be pre-assigned by call sign: in no incident, pre-assigned to none, and in one
// of the two assignable statuses. The marking update repeats the condition, so that a unit that
// another program takes between the selection and the mark is skipped instead of taken twice.
constexpr std::string_view kFreiUndZuteilbar =
    "((EM.einsatz IS NULL) OR (EM.einsatz = '')) AND ((EM.vordisponiert IS NULL) OR "
    "(EM.vordisponiert = '')) AND (EM.status IN (:s1,:s2))";
const std::string kMarkieren =
    "UPDATE einsatzmittel EM SET EM.vordisponiert = :enr WHERE (EM.rufname = :rufname) AND " +
    std::string(kFreiUndZuteilbar);

}  // namespace

void TQANAlarmvorschlag::AddEinsatzmittelVorschlag() {
  TQANVorschlag& rec = recAktuellerEinsatz;
  Schritt(rec.Meldungen, "FEHLER Einsatzmittel nach Stichwort: ", [&] {
    // In the order of the rules, so that overlapping type patterns take their units the same way
    // at every alarm.
    const auto rs = OpenQuery(
        k_.Database,
        "select em.FAHRZEUGTYP,em.anzahl FROM Einsaetze e inner join EM_STICHWORT em on "
        "e.einsatzart=em.eart and e.stichwort=em.stichwort where einsatznummer = :enr order by "
        "em.ID",
        {{"enr", rec.ENR}}, kLesen);
    if (rs->Eof()) return;
    if (rec.Wachenfolge.empty()) {
      AddMeldung(rec.Meldungen, kMeldungFehler,
                 "Wachenfolge für diese Einsatzstelle nicht definiert");
      return;
    }
    for (; !rs->Eof(); rs->Next()) {
      AddEMTyp(FieldAsStringDef(*rs, "FAHRZEUGTYP", ""), FieldAsIntegerDef(*rs, "anzahl", 0), true);
    }
  });
  if (rec.idAAO < 0) return;

  const TParams aao{{"aaoid", rec.idAAO}, {"unterbesetzt", rec.iUnterbesetzt}};
  Schritt(rec.Meldungen, "FEHLER Einsatzmittel nach Rufname: ", [&] {
    VordisponiereRufnamen(
        "SELECT V.rufname FROM em_vorschlag V INNER JOIN einsatzmittel EM ON EM.rufname = "
        "V.rufname WHERE (V.vorschlagid = :aaoid) AND (V.typ = 'EM') AND (V.nur_unterbesetzt = "
        ":unterbesetzt OR V.nur_unterbesetzt = 0 OR V.nur_unterbesetzt IS NULL)",
        aao);
  });
  Schritt(rec.Meldungen, "FEHLER Einsatzmittel nach Rufname Prüfung: ", [&] {
    // In the order of the AAO's elements: the first unit that needs a substitute gets the first.
    ErsetzeRufnamen(
        "SELECT em.rufname from einsatzmittel EM inner join em_vorschlag V on EM.rufname = "
        "V.rufname where ((em.vordisponiert <> :enr) or (em.vordisponiert is null)) AND "
        "((em.einsatz <> :enr) or (em.einsatz is null)) AND (v.vorschlagid = :aaoid) AND (v.typ = "
        "'EM') and (V.nur_unterbesetzt = :unterbesetzt or v.nur_unterbesetzt=0 or "
        "v.nur_unterbesetzt is null) order by V.ID;",
        aao);
  });
}

void TQANAlarmvorschlag::VordisponiereRufnamen(std::string_view auswahl, TParams params) {
  params.Set("s1", iS1Zuteilbar);
  params.Set("s2", iS2Zuteilbar);
  const auto rs =
      OpenQuery(k_.Database,
                std::string(auswahl) + " AND " + std::string(kFreiUndZuteilbar) + " ORDER BY V.ID",
                params, kLesen);
  for (; !rs->Eof(); rs->Next()) {
    ExecStatement(k_.Database, kMarkieren,
                  {{"enr", recAktuellerEinsatz.ENR},
                   {"rufname", FieldAsStringDef(*rs, "rufname", "")},
                   {"s1", iS1Zuteilbar},
                   {"s2", iS2Zuteilbar}});
  }
}

void TQANAlarmvorschlag::ErsetzeRufnamen(std::string_view pruefung, TParams params) {
  params.Set("enr", recAktuellerEinsatz.ENR);
  const auto rs = OpenQuery(k_.Database, pruefung, params, kLesen);
  for (; !rs->Eof(); rs->Next()) AddVertretung(FieldAsStringDef(*rs, "rufname", ""));
}

void TQANAlarmvorschlag::AddEMTyp(const std::string& Typ, std::int32_t Soll, bool zaehlen) {
  TQANVorschlag& rec = recAktuellerEinsatz;
  static constexpr std::string_view kFehlt = "EM-Typ \"%s\" IST %d < SOLL %d";
  Schritt(rec.Meldungen, "FEHLER beim Hinzufügen der Fahrzeugtypen: ", [&] {
    if (rec.Wachenfolge.empty()) {
      AddMeldungFmt(rec.Meldungen, kMeldungFehler, kFehlt, {Typ, 0, Soll});
      return;
    }
    if (Typ.empty() || Soll <= 0) return;
    std::int32_t fehlend = Soll;
    if (zaehlen) {
      const std::int32_t n =
          OpenQuery(k_.Database,
                    "SELECT COUNT(RUFNAME) FROM EINSATZMITTEL WHERE EINSATZ=:enr AND TYP LIKE "
                    ":fzgtyp",
                    {{"enr", rec.ENR}, {"fzgtyp", Typ}}, kLesen)
              ->Field(0)
              .AsInteger();
      if (n > 0) {
        AddMeldungFmt(rec.Meldungen, kMeldungHinweis,
                      "EM-Typ \"%s\" bereits %d im Einsatz aktiv, SOLL: %d", {Typ, n, Soll});
        fehlend -= n;
      }
    }
    for (const std::string& wache : SplitLines(rec.Wachenfolge)) {
      if (fehlend <= 0) break;
      fehlend -= static_cast<std::int32_t>(ExecStatement(
          k_.Database,
          "UPDATE EINSATZMITTEL SET VORDISPONIERT=:enr WHERE (WACHE = :wache) AND (EINSATZ IS "
          "NULL) AND (VORDISPONIERT IS NULL) AND (STATUS IN (:s1,:s2)) AND (TYP LIKE :fzgtyp) "
          "ORDER BY ZEITSTEMPEL LIMIT :maxEM;",
          {{"enr", rec.ENR},
           {"wache", wache},
           {"s1", 1},
           {"s2", 2},
           {"fzgtyp", Typ},
           {"maxEM", fehlend}}));
    }
    if (fehlend > 0) {
      AddMeldungFmt(rec.Meldungen, kMeldungFehler, kFehlt, {Typ, Soll - fehlend, Soll});
    }
  });
}

void TQANAlarmvorschlag::AddVertretung(const std::string& Rufname) {
  TQANVorschlag& rec = recAktuellerEinsatz;
  static constexpr std::string_view kNichtVerfuegbar = "EM %s nicht verfügbar";
  Schritt(rec.Meldungen, "FEHLER beim Hinzufügen der Fahrzeugvertretung: ", [&] {
    if (!rec.bErweitert) {
      AddMeldungFmt(rec.Meldungen, kMeldungFehler, kNichtVerfuegbar, {Rufname});
      return;
    }
    const std::uint64_t vordisponiert = ExecStatement(
        k_.Database,
        " UPDATE Einsatzmittel EM SET vordisponiert = :enr  WHERE rufname= (SELECT em.rufname "
        "FROM aao_vertretung V inner join einsatzmittel em on em.rufname=v.newrufname and "
        "v.rufname=:rufname  WHERE ((EM.einsatz IS NULL) OR (EM.einsatz = '')) AND "
        "((EM.vordisponiert IS NULL))  AND EM.status IN (:s1,:s2) ORDER BY v.pos LIMIT 1)",
        {{"enr", rec.ENR}, {"rufname", Rufname}, {"s1", iS1Zuteilbar}, {"s2", iS2Zuteilbar}});
    if (vordisponiert != 1)
      AddMeldungFmt(rec.Meldungen, kMeldungFehler, kNichtVerfuegbar, {Rufname});
  });
}

}  // namespace hw
