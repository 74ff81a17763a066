// Pre-assignment of units against the demo data: vehicle types of the keyword along the station
// order, the AAO's named units with their substitutes, units the AAO names only when understaffed,
// one more unit of a type by hand (DispoEMTyp), and units that another program takes meanwhile.
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "takeover/QANDatenbank.h"
#include "tests/proposal/VorschlagFixture.h"

namespace hw::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Matcher;

using TVorher = std::function<void(const std::string& nr)>;

class Einsatzmittel : public VorschlagTest {
 protected:
  // The stations asked for units of `typ` by the statements sent from now on.
  std::vector<std::string>& GefragteWachen(const std::string& typ) {
    k.database.SetStatementObserver([this, typ](std::string_view sql, const TParams& p, TExec) {
      const TValue* fzgtyp = p.Find("fzgtyp");
      if (sql.starts_with("UPDATE EINSATZMITTEL SET VORDISPONIERT=:enr WHERE (WACHE = :wache)") &&
          fzgtyp != nullptr && std::get<std::string>(*fzgtyp) == typ) {
        gefragt_.push_back(std::get<std::string>(*p.Find("wache")));
      }
    });
    return gefragt_;
  }

  std::vector<std::string> gefragt_;
};

// A keyword with the types HLF (2) and RTW (1), in the district Nordheide: its station order asks
// FW Nordheide (one HLF, status 2) first, then FW Brunnwalde-Mitte (two HLF, here both in status 1
// and the younger call sign with the older status time), FW Mühlbach and RW Brunnwalde.
TEST_F(Einsatzmittel, TypesAlongTheStationOrderUntilNothingIsMissing) {
  const std::string mitte = "FW Brunnwalde-Mitte", nordheide = "FW Nordheide";
  const struct {
    const char* name;
    TVorher vorher;
    std::vector<std::string> vordisponiert;
    std::vector<std::string> gefragt;  // for HLF
    std::vector<Matcher<TMeldung>> meldungen;
  } faelle[] = {
      {"two stations, the older status time first",
       [](const std::string&) {},
       {kHlfMitte2, kHlfNordheide, kRtw1},
       {nordheide, mitte},
       {}},
      {"one already in the incident",
       [&](const std::string& nr) { Einsetzen(kHlfMitte1, nr); },
       {kHlfNordheide, kRtw1},
       {nordheide},
       {Meldung(4, "EM-Typ \"HLF%\" bereits 1 im Einsatz aktiv, SOLL: 2")}},
      {"three already in the incident",
       [&](const std::string& nr) {
         for (const char* hlf : {kHlfMitte1, kHlfMitte2, kHlfNordheide}) Einsetzen(hlf, nr);
       },
       {kRtw1},
       {},
       {Meldung(4, "EM-Typ \"HLF%\" bereits 3 im Einsatz aktiv, SOLL: 2")}},
      {"one short",
       [&](const std::string&) {
         Einsetzen(kHlfMitte1, "4711");
         Exec("UPDATE EINSATZMITTEL SET VORDISPONIERT = '4711' WHERE RUFNAME = :r",
              {{"r", kHlfMitte2}});
       },
       {kHlfNordheide, kRtw1},
       {nordheide, mitte, "FW Mühlbach", "RW Brunnwalde"},
       {Meldung(0, "EM-Typ \"HLF%\" IST 1 < SOLL 2")}},
      {"a type that no station has",
       [&](const std::string&) {
         Exec(
             "INSERT INTO EM_STICHWORT (eart, stichwort, FAHRZEUGTYP, anzahl) VALUES ('TH', "
             "'TH VU', 'GW-Öl', 2)");
       },
       {kHlfMitte2, kHlfNordheide, kRtw1},
       {nordheide, mitte},
       {Meldung(0, "EM-Typ \"GW-Öl\" IST 0 < SOLL 2")}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    Demozustand();
    Exec(
        "UPDATE EINSATZMITTEL SET STATUS = '1', ZEITSTEMPEL = IF(RUFNAME = :r2, "
        "'2024-01-01 05:00:00', ZEITSTEMPEL) WHERE RUFNAME IN (:r1, :r2)",
        {{"r1", kHlfMitte1}, {"r2", kHlfMitte2}});
    const std::string nr = Einsatz(kHeideweg, "TH", "TH VU");
    f.vorher(nr);
    gefragt_.clear();
    const std::vector<std::string>& gefragt = GefragteWachen("HLF%");
    const TQANVorschlag v = engine.MakeAndReturnVorschlag(nr);
    k.database.SetStatementObserver(nullptr);
    EXPECT_EQ(Vordisponiert(nr), f.vordisponiert);
    EXPECT_EQ(gefragt, f.gefragt);
    EXPECT_THAT(v.Meldungen, ElementsAreArray(f.meldungen));
  }
}

TEST_F(Einsatzmittel, DispoEMTypAddsOneUnitWhateverTheIncidentHas) {
  const TEinsatzort talheim{.ort = "Talheim"};  // a place without station order
  const struct {
    const char* name;
    TEinsatzort ort;
    std::string typ;
    bool rtwImEinsatz;
    std::vector<std::string> imEinsatz;
    std::vector<Matcher<TMeldung>> meldungen;
  } faelle[] = {
      {"the first free unit of the type", kMarktplatz, "RTW", false, {kRtw1}, {}},
      {"one more of a type the incident has", kMarktplatz, "RTW", true, {kRtw1, kRtw2}, {}},
      {"an empty type", kMarktplatz, "", false, {}, {}},
      {"a type no station has",
       kMarktplatz,
       "GW-Öl",
       false,
       {},
       {Meldung(0, "EM-Typ \"GW-Öl\" IST 0 < SOLL 1")}},
      {"no station order",
       talheim,
       "RTW",
       false,
       {},
       {Meldung(0, "EM-Typ \"RTW\" IST 0 < SOLL 1")}},
      {"no station order, empty type",
       talheim,
       "",
       false,
       {},
       {Meldung(0, "EM-Typ \"\" IST 0 < SOLL 1")}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    Demozustand();
    const std::string nr = Einsatz(f.ort);
    if (f.rtwImEinsatz) Einsetzen(kRtw1, nr);
    const TQANVorschlag v = engine.DispoEMTyp(nr, f.typ);
    EXPECT_EQ(ImEinsatz(nr), f.imEinsatz);
    EXPECT_THAT(Vordisponiert(nr), IsEmpty());
    EXPECT_THAT(v.Meldungen, ElementsAreArray(f.meldungen));
    // Only the unit this call added is committed with a record of its own.
    EXPECT_EQ(Spalte("SELECT COUNT(*) FROM EM_EINSAETZE WHERE EINSATZNUMMER = :nr", {{"nr", nr}}),
              std::vector<std::string>{f.rtwImEinsatz ? "1" : std::to_string(f.imEinsatz.size())});
  }
}

// The AAO for "RD 2" names the emergency doctor's car and, here, the ambulance 1/83-1, whose
// substitutes are the ambulance 1/83-2 (pos 1) and the patient transport 1/85-1 (pos 2). The
// keyword's vehicle types are taken out, so that only the AAO pre-assigns.
TEST_F(Einsatzmittel, NamedUnitsAndTheirSubstitutes) {
  const struct {
    const char* name;
    TVorher vorher;
    bool erweitert;
    std::vector<std::string> vordisponiert;
    std::string rtw1Vordisponiert;  // VORDISPONIERT of 1/83-1 afterwards
    std::vector<Matcher<TMeldung>> meldungen;
  } faelle[] = {
      {"the named unit itself", [](const std::string&) {}, true, {kNef, kRtw1}, "{nr}", {}},
      {"in another incident: the first substitute",
       [&](const std::string&) { Einsetzen(kRtw1, "4711"); },
       true,
       {kNef, kRtw2},
       "NULL",
       {}},
      {"the first substitute busy too: the second",
       [&](const std::string&) {
         Einsetzen(kRtw1, "4711");
         Einsetzen(kRtw2, "4711");
       },
       true,
       {kNef, kKtw},
       "NULL",
       {}},
      {"substitutes by pos, not by their order in the table",
       [&](const std::string&) {
         Einsetzen(kRtw1, "4711");
         Exec("UPDATE aao_vertretung SET pos = 3 - pos WHERE rufname = :r", {{"r", kRtw1}});
       },
       true,
       {kNef, kKtw},
       "NULL",
       {}},
      {"pre-assigned to another incident: not taken over",
       [&](const std::string&) {
         Exec("UPDATE EINSATZMITTEL SET VORDISPONIERT = '4711' WHERE RUFNAME = :r", {{"r", kRtw1}});
       },
       true,
       {kNef, kRtw2},
       "4711",
       {}},
      {"not ready for duty",
       [&](const std::string&) {
         Exec("UPDATE EINSATZMITTEL SET STATUS = '6' WHERE RUFNAME = :r", {{"r", kRtw1}});
       },
       true,
       {kNef, kRtw2},
       "NULL",
       {}},
      {"no substitute free",
       [&](const std::string&) {
         for (const char* r : {kRtw1, kRtw2, kKtw}) Einsetzen(r, "4711");
       },
       true,
       {kNef},
       "NULL",
       {Meldung(0, "EM Rotkreuz Brunnwalde 1/83-1 nicht verfügbar")}},
      {"not extended: no substitute is looked for",
       [&](const std::string&) { Einsetzen(kRtw1, "4711"); },
       false,
       {kNef},
       "NULL",
       {Meldung(0, "EM Rotkreuz Brunnwalde 1/83-1 nicht verfügbar")}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    Demozustand();
    Exec("DELETE FROM EM_STICHWORT WHERE stichwort = 'RD 2'");
    Exec(
        "INSERT INTO em_vorschlag (vorschlagid, typ, rufname, nur_unterbesetzt) VALUES (4, 'EM', "
        ":r, 0)",
        {{"r", kRtw1}});
    const std::string nr = Einsatz(kMarktplatz, "RD", "RD 2");
    f.vorher(nr);
    engine.SetErweitert(f.erweitert);
    const TQANVorschlag v = engine.MakeAndReturnVorschlag(nr);
    EXPECT_EQ(Vordisponiert(nr), f.vordisponiert);
    EXPECT_EQ(Spalte("SELECT VORDISPONIERT FROM EINSATZMITTEL WHERE RUFNAME = :r", {{"r", kRtw1}}),
              std::vector<std::string>{f.rtw1Vordisponiert == "{nr}" ? nr : f.rtw1Vordisponiert});
    EXPECT_THAT(v.Meldungen, ElementsAreArray(f.meldungen));
  }
}

// The place's AAO for "B 3" names the crew transporter only for the understaffed hours, the AAO
// for "RD 2" the release to the ambulance service only for the normally staffed ones.
TEST_F(Einsatzmittel, ElementsForUnderstaffedOrNormallyStaffedHours) {
  const struct {
    const char* name;
    LocalDateTime zeit;
    bool mtw;
    bool freigabe;
  } faelle[] = {
      {"Wednesday 08:00, understaffed", MakeLocalDateTime(2024, 12, 18, 8, 0), true, false},
      {"Wednesday 18:00", MakeLocalDateTime(2024, 12, 18, 18, 0), false, true},
      {"Sunday 10:00", MakeLocalDateTime(2024, 12, 22, 10, 0), false, true},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    Demozustand();
    k.clock.Set(f.zeit);
    const std::string brand = Einsatz(kMarktplatz, "B", "B 3");
    const TQANVorschlag v = engine.MakeAndReturnVorschlag(brand);
    std::vector<std::string> erwartet{kElw, kDlk, kHlfMitte1, kHlfMitte2};
    if (f.mtw) erwartet.push_back(kMtw);
    erwartet.push_back("Florian Brunnwalde 3/44-1");
    EXPECT_EQ(Vordisponiert(brand), erwartet);
    EXPECT_THAT(v.Meldungen, IsEmpty());  // the crew transporter is not missed when not named
    const std::string notfall = Einsatz(kMarktplatz, "RD", "RD 2");
    engine.MakeAndReturnVorschlag(notfall);
    EXPECT_EQ(Spalte("SELECT COUNT(*) FROM AUFGABEN WHERE EINSATZNUMMER = :nr AND TEXT = "
                     "'Freigabe Rettungsdienst'",
                     {{"nr", notfall}}),
              std::vector<std::string>{f.freigabe ? "1" : "0"});
  }
}

// Another program takes a named unit between its selection and its mark: the unit stays with the
// other incident, and the proposal says it is missing.
TEST_F(Einsatzmittel, AUnitTakenMeanwhileIsSkippedAndMissed) {
  const struct {
    const char* name;
    const char* anderswo;  // what the other program writes
    const char* spalte;
  } faelle[] = {
      {"pre-assigned elsewhere",
       "UPDATE EINSATZMITTEL SET VORDISPONIERT = '4711' WHERE RUFNAME = :r", "VORDISPONIERT"},
      {"sent elsewhere", "UPDATE EINSATZMITTEL SET EINSATZ = '4711' WHERE RUFNAME = :r", "EINSATZ"},
  };
  const auto andere = AndereVerbindung();
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    Demozustand();
    Exec("DELETE FROM EM_STICHWORT WHERE stichwort = 'RD 2'");
    const std::string nr = Einsatz(kMarktplatz, "RD", "RD 2");
    k.database.SetStatementObserver([&](std::string_view sql, const TParams& p, TExec) {
      const TValue* rufname = p.Find("rufname");
      if (sql.starts_with("UPDATE einsatzmittel EM SET EM.vordisponiert") && rufname != nullptr &&
          std::get<std::string>(*rufname) == kNef) {
        ExecStatement(*andere, f.anderswo, {{"r", kNef}});
      }
    });
    const TQANVorschlag v = engine.MakeAndReturnVorschlag(nr);
    k.database.SetStatementObserver(nullptr);
    const bool eingesetzt = f.spalte == std::string("EINSATZ");
    EXPECT_EQ(Zeilen(std::string("SELECT ") + f.spalte +
                         ", VORDISPONIERT IS NULL FROM EINSATZMITTEL WHERE RUFNAME = :r",
                     {{"r", kNef}}),
              (TZeilen{{"4711", eingesetzt ? "1" : "0"}}));
    EXPECT_THAT(Vordisponiert(nr), IsEmpty());
    EXPECT_THAT(v.Meldungen,
                ElementsAre(Meldung(0, "EM Rotkreuz Brunnwalde 1/82-1 nicht verfügbar")));
  }
}

}  // namespace
}  // namespace hw::test
