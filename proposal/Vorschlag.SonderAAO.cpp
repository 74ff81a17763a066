// The special AAOs of an extended proposal: the current AAO time, chosen by hand in the setting
// AAOTIME or, with "Normal", taken from AAO_ZEITEN by the clock's weekday (a holiday counts as a
// Sunday) and time of day; then the special AAOs of the incident's place, area and keyword that
// apply at that AAO time, with their units, vehicle types and tasks.
#include <chrono>
#include <string>

#include "platform/Text.h"
#include "proposal/Vorschlag.h"
#include "takeover/QANDatenbank.h"

namespace hw {
namespace {

// The day columns of AAO_ZEITEN by weekday, Sunday first.
constexpr const char* kTagesspalte[] = {"SO", "MO", "DI", "MI", "DO", "FR", "SA"};

// The special AAOs of the incident's place, district or area and keyword whose ZEITEN may name the
// AAO time (a LIKE on the name); the caller keeps those that name it as a whole word. `art` is
// the condition on ZUSATZVORSCHLAG. A row of the area wins over one of the district, and that over
// one of the whole place; among equal rows the older one comes first.
constexpr std::string_view kSonderAAOKopf =
    "select V.ID, V.ZEITEN, E.einsatznummer from AAO V left join einsaetze E ON ((V.ort = e.ort "
    "AND v.ortsteil = e.ortsteil AND (v.aao_gebiet is null or v.aao_gebiet='')) OR (V.ort = e.ort "
    "AND (V.ortsteil IS NULL OR V.Ortsteil='') AND (v.aao_gebiet is null or v.aao_gebiet=''))";
constexpr std::string_view kSonderAAOGebiet = " or (lower(v.AAO_GEBIET) = :aaogebiet)";
std::string SonderAAORest(std::string_view art) {
  return ") AND v.einsatzart = e.einsatzart AND v.stichwort = e.stichwort and " + std::string(art) +
         " AND ZEITEN LIKE :zeit where einsatznummer = :enr order by v.AAO_GEBIET desc, "
         "v.ortsteil desc, v.ort, V.ID;";
}

}  // namespace

std::string TQANAlarmvorschlag::GetOptionWert(std::string_view key, std::string_view def) {
  const auto rs =
      OpenQuery(k_.Database, "SELECT wert FROM optionen WHERE LOWER(name) LIKE :bezeichnung;",
                {{"bezeichnung", LowerCase(key)}}, kLesen);
  return FieldAsStringDef(*rs, "wert", def);
}

void TQANAlarmvorschlag::CheckSonderAAO() {
  TQANVorschlag& rec = recAktuellerEinsatz;
  Schritt(rec.Meldungen, "Fehler beim Ermitteln der Sonder-AAO: ", [&] {
    rec.AAOtime = GetOptionWert("AAOTIME", "Normal");
    if (rec.AAOtime == "Normal") {
      using namespace std::chrono;
      // The clock's time of day to the second, as the database's own clock would give it; of
      // several AAO times that fit, the oldest row's.
      const LocalDateTime jetzt = floor<seconds>(k_.Clock.Now());
      const int wochentag = ToCivil(jetzt).weekday;
      const char* tag = kTagesspalte[wochentag != 0 && IsFeiertag(jetzt) ? 0 : wochentag];
      const auto rs = OpenQuery(k_.Database,
                                std::string("SELECT BEZEICHNUNG FROM AAO_ZEITEN WHERE TIME(:jetzt) "
                                            "BETWEEN STARTTIME AND ENDETIME AND ") +
                                    tag + "=1 ORDER BY ID",
                                {{"jetzt", jetzt}}, kLesen);
      rec.AAOtime = FieldAsStringDef(*rs, "BEZEICHNUNG", "");
    }
    if (rec.AAOtime.empty()) return;

    const TParams zeit{{"zeit", "%" + rec.AAOtime + "%"}};
    static const std::string kHaupt = SonderAAORest("V.ZUSATZVORSCHLAG=0");
    static const std::string kZusatz = SonderAAORest("V.ZUSATZVORSCHLAG=1");
    for (auto rs = OpenNachGebiet(kSonderAAOKopf, kSonderAAOGebiet, kHaupt, zeit); !rs->Eof();
         rs->Next()) {
      if (NenntAAOZeit(FieldAsStringDef(*rs, "ZEITEN", ""), rec.AAOtime)) {
        AddAAOElemente(FieldAsIntegerDef(*rs, "ID", -1));
        break;
      }
    }
    for (auto rs = OpenNachGebiet(kSonderAAOKopf, kSonderAAOGebiet, kZusatz, zeit); !rs->Eof();
         rs->Next()) {
      if (NenntAAOZeit(FieldAsStringDef(*rs, "ZEITEN", ""), rec.AAOtime)) {
        AddAAOElemente(FieldAsIntegerDef(*rs, "ID", -1));
      }
    }
  });
}

void TQANAlarmvorschlag::AddAAOElemente(std::int32_t aaoId) {
  if (aaoId < 0) return;
  TQANVorschlag& rec = recAktuellerEinsatz;
  const TParams aao{{"aaoid", aaoId}};
  Schritt(rec.Meldungen, "FEHLER Sonder-AAO Einsatzmittel nach Rufname: ", [&] {
    VordisponiereRufnamen(
        "SELECT V.rufname FROM AAO_ELEMENTE V INNER JOIN einsatzmittel EM ON EM.rufname = "
        "V.rufname WHERE (V.AAO_ID = :aaoid) AND (V.typ = 'EM')",
        aao);
  });
  Schritt(rec.Meldungen, "FEHLER Sonder-AAO Einsatzmittel nach Rufname Prüfung: ", [&] {
    ErsetzeRufnamen(
        "SELECT em.rufname from einsatzmittel EM inner join AAO_ELEMENTE V on EM.rufname = "
        "V.rufname where ((em.vordisponiert <> :enr) or (em.vordisponiert is null)) AND "
        "((em.einsatz <> :enr) or (em.einsatz is null)) AND (v.AAO_ID = :aaoid) AND (v.typ = "
        "'EM') order by V.ID;",
        aao);
  });
  Schritt(rec.Meldungen, "FEHLER Sonder-AAO Einsatzmittel nach Typ: ", [&] {
    const auto rs = OpenQuery(k_.Database,
                              "SELECT rufname,wert from AAO_ELEMENTE V where  (AAO_ID = :aaoid) "
                              "AND (typ = 'TYP') ORDER BY ID;",
                              aao, kLesen);
    if (rec.Wachenfolge.empty() && !rs->Eof()) {
      AddMeldung(rec.Meldungen, kMeldungFehler, "Wachenfolge nicht definiert.");
    }
    for (; !rs->Eof(); rs->Next()) {
      AddEMTyp(FieldAsStringDef(*rs, "rufname", ""), FieldAsIntegerDef(*rs, "wert", 0), true);
    }
  });
  Schritt(rec.Meldungen, "Sonder-AAO: Automatisierte Aufgaben konnten nicht hinzugefügt werden: ",
          [&] { AddSonderAAOAufgaben(aaoId); });
}

}  // namespace hw
