// The special AAOs against the demo data: the AAO time from AAO_ZEITEN by the clock (weekday,
// holidays as Sunday, time of day to the second) or chosen by hand in OPTIONEN, which special AAOs
// name it, and what one special AAO adds: units, substitutes, vehicle types and tasks.
#include <optional>
#include <string>
#include <vector>

#include "tests/proposal/VorschlagFixture.h"

namespace hw::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Matcher;

TEST(NenntAAOZeit, NamesTheTimeAsAWholeWord) {
  const struct {
    const char* zeiten;
    const char* zeit;
    bool genannt;
  } faelle[] = {
      {"Tag", "Tag", true},
      {"Nacht,Tag", "Tag", true},
      {"Tag,Nacht", "Tag", true},
      {"Nacht, Tag", "Tag", true},
      {"Nacht;Tag ", "Tag", true},
      {"tag", "Tag", true},
      {"Feiertag,Tag", "Tag", true},
      {"Feiertag", "Tag", false},
      {"Tagdienst", "Tag", false},
      {"Feiertag,Tagdienst", "Tag", false},
      {"Tag2", "Tag", false},
      {"ÜTag", "Tag", false},
      {"Tagé", "Tag", false},
      {"Wochenende Tag", "Wochenende Tag", true},
      {"Tag", "", false},
      {"", "Tag", false},
      {"Ta", "Tag", false},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(NenntAAOZeit(f.zeiten, f.zeit), f.genannt) << f.zeiten << " / " << f.zeit;
  }
}

class SonderAAO : public VorschlagTest {
 protected:
  void AAOTIME(const std::optional<std::string>& wert) {
    Exec("UPDATE OPTIONEN SET WERT = :w WHERE NAME = 'AAOTIME'",
         {{"w", wert ? TValue(*wert) : TValue()}});
  }
  // The manual tasks of the special AAOs (control code -10) of the incident, in text order.
  std::vector<std::string> SonderAufgaben(const std::string& nr) {
    return Spalte(
        "SELECT TEXT FROM AUFGABEN WHERE EINSATZNUMMER = :nr AND ANST_ID = -10 ORDER "
        "BY TEXT",
        {{"nr", nr}});
  }
  // A special AAO of `ort` (area as given, NULL when absent) for "B 2" with one manual task.
  void Sonder(int id, const char* ort, std::optional<std::string> gebiet, int zusatz,
              const char* zeiten, const char* aufgabe) {
    Exec(
        "INSERT INTO AAO (ID, ort, ortsteil, AAO_GEBIET, EINSATZART, stichwort, ZUSATZVORSCHLAG, "
        "ZEITEN) VALUES (:id, :ort, NULL, :gebiet, 'B', 'B 2', :zusatz, :zeiten)",
        {{"id", id},
         {"ort", ort},
         {"gebiet", gebiet ? TValue(*gebiet) : TValue()},
         {"zusatz", zusatz},
         {"zeiten", zeiten}});
    Exec("INSERT INTO AAO_ELEMENTE (AAO_ID, typ, wert) VALUES (:id, 'MAN', :aufgabe)",
         {{"id", id}, {"aufgabe", aufgabe}});
  }
};

// The demo's AAO times: "Tag" 07:00-18:59:59 Monday to Friday, "Nacht" 19:00-23:59:59 and
// 00:00-06:59:59 every day, "Wochenende" 07:00-18:59:59 Saturday and Sunday. Some cases replace
// them by a span across midnight and an evening on Tuesdays only.
TEST_F(SonderAAO, TheAAOTimeFromTheClock) {
  const char* kEigene =
      "INSERT INTO AAO_ZEITEN (BEZEICHNUNG, STARTTIME, ENDETIME, MO, DI, "
      "MI, `DO`, FR, SA, SO) VALUES ('Spätdienst', '20:00:00', '06:00:00', 1, 1, 1, 1, 1, 1, 1), "
      "('Abend', '18:00:00', '23:59:59', 0, 1, 0, 0, 0, 0, 0)";
  const struct {
    const char* name;
    bool eigene;
    LocalDateTime zeit;
    const char* aaoTime;
  } faelle[] = {
      {"Wednesday 08:00", false, MakeLocalDateTime(2024, 12, 18, 8, 0), "Tag"},
      {"Thursday 10:00", false, MakeLocalDateTime(2024, 12, 19, 10, 0), "Tag"},
      {"Thursday, a fixed holiday", false, MakeLocalDateTime(2024, 10, 3, 10, 0), "Wochenende"},
      {"Good Friday", false, MakeLocalDateTime(2024, 3, 29, 10, 0), "Wochenende"},
      {"Saturday", false, MakeLocalDateTime(2024, 12, 21, 10, 0), "Wochenende"},
      {"Tuesday 22:00", false, MakeLocalDateTime(2024, 12, 17, 22, 0), "Nacht"},
      {"to the second, at the end", false, MakeLocalDateTime(2024, 12, 18, 18, 59, 59, 900), "Tag"},
      {"to the second, before the start", false, MakeLocalDateTime(2024, 12, 18, 6, 59, 59, 999),
       "Nacht"},
      {"evening on a Tuesday", true, MakeLocalDateTime(2024, 12, 17, 22, 0), "Abend"},
      {"its last second", true, MakeLocalDateTime(2024, 12, 17, 23, 59, 59, 999), "Abend"},
      {"across midnight, before it", true, MakeLocalDateTime(2024, 12, 18, 22, 0), ""},
      {"across midnight, after it", true, MakeLocalDateTime(2024, 12, 18, 2, 0), ""},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    Demozustand();
    if (f.eigene) {
      Exec("DELETE FROM AAO_ZEITEN");
      Exec(kEigene);
    }
    k.clock.Set(f.zeit);
    const TQANVorschlag v = engine.MakeAndReturnVorschlag(Einsatz(kKreisstrasse, "TH", "TH 1"));
    EXPECT_EQ(v.AAOtime, f.aaoTime);
    EXPECT_THAT(v.Meldungen, IsEmpty());
  }
  EXPECT_THAT(k.log.lines, IsEmpty());
}

TEST_F(SonderAAO, TheAAOTimeChosenByHand) {
  const struct {
    const char* name;
    std::optional<std::string> wert;  // of AAOTIME; nullopt: NULL
    bool zeile;                       // whether the setting has a row at all
    const char* aaoTime;
    bool zeitenGelesen;  // whether AAO_ZEITEN is read
  } faelle[] = {
      {"a name of its own", "Einsatzübung", true, "Einsatzübung", false},
      {"Normal", "Normal", true, "Tag", true},
      {"NULL is the default", std::nullopt, true, "Tag", true},
      {"no row is the default", "", false, "Tag", true},
      {"compared exactly", "normal", true, "normal", false},
      {"empty: no special AAO", "", true, "", false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    Demozustand();
    AAOTIME(f.wert);
    if (!f.zeile) Exec("DELETE FROM OPTIONEN WHERE NAME = 'AAOTIME'");
    const std::string nr = Einsatz(kKreisstrasse, "TH", "TH 1");
    std::optional<Verborgen> zeiten;
    if (!f.zeitenGelesen) zeiten.emplace(k.database, "AAO_ZEITEN");
    const TQANVorschlag v = engine.MakeAndReturnVorschlag(nr);
    EXPECT_EQ(v.AAOtime, f.aaoTime);
    EXPECT_THAT(v.Meldungen, IsEmpty());
  }
}

// Special AAOs for "B 2" of the whole place besides the demo's (main 'Nacht,Wochenende', additional
// 'Nacht'): of two main ones that name the time the older applies, a list that names the time
// only inside a longer name does not.
TEST_F(SonderAAO, TheSpecialAAOsThatNameTheTime) {
  const struct {
    const char* aaoTime;
    std::vector<std::string> aufgaben;
    std::vector<std::string> vordisponiert;
  } faelle[] = {
      {"Tag", {"Haupt Tag", "Zusatz Tag"}, {kElw, kDlk, kHlfMitte1, kHlfMitte2}},
      {"Nacht",
       {"Bereitschaft Nordheide besetzen"},
       {kElw, kDlk, kHlfMitte1, kHlfMitte2, kMtw, kHlfNordheide}},
      {"Feiertag", {"Haupt Feiertag"}, {kElw, kDlk, kHlfMitte1, kHlfMitte2}},
      {"Übung", {}, {kElw, kDlk, kHlfMitte1, kHlfMitte2}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.aaoTime);
    Demozustand();
    Sonder(101, "Brunnwalde", std::nullopt, 0, "Feiertag", "Haupt Feiertag");
    Sonder(102, "Brunnwalde", std::nullopt, 0, "Nacht, Tag", "Haupt Tag");
    Sonder(103, "Brunnwalde", std::nullopt, 1, "Tagdienst", "Zusatz Tagdienst");
    Sonder(104, "Brunnwalde", std::nullopt, 1, "Tag", "Zusatz Tag");
    Sonder(105, "Brunnwalde", std::nullopt, 0, "Tag", "Haupt Tag zweiter");
    AAOTIME(f.aaoTime);
    const std::string nr = Einsatz(kKreisstrasse);
    const TQANVorschlag v = engine.MakeAndReturnVorschlag(nr);
    EXPECT_EQ(SonderAufgaben(nr), f.aufgaben);
    EXPECT_EQ(Vordisponiert(nr), f.vordisponiert);
    EXPECT_THAT(v.Meldungen, IsEmpty());
  }
}

// A special AAO stored without area belongs to its own place: an incident without area elsewhere
// does not get it, nor one with an area.
TEST_F(SonderAAO, ASpecialAAOOfAnotherPlaceIsNotApplied) {
  const struct {
    const char* name;
    TEinsatzort ort;
    std::vector<std::string> aufgaben;
  } faelle[] = {
      {"incident without area", kKreisstrasse, {"Zusatz Brunnwalde"}},
      {"incident in the old town", kMarktplatz, {"Zusatz Altstadt", "Zusatz Brunnwalde"}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    Demozustand();
    Sonder(101, "Talheim", "", 1, "Tag", "Zusatz Talheim");
    Sonder(102, "Talheim", std::nullopt, 1, "Tag", "Zusatz Talheim ohne Gebiet");
    Sonder(103, "Brunnwalde", "", 1, "Tag", "Zusatz Brunnwalde");
    Sonder(104, "Talheim", "Altstadt", 1, "Tag", "Zusatz Altstadt");
    const std::string nr = Einsatz(f.ort);
    engine.MakeAndReturnVorschlag(nr);
    EXPECT_EQ(SonderAufgaben(nr), f.aufgaben);
  }
}

// One special AAO of a place without station order: a named unit in another incident replaced
// by its substitute, a vehicle type that cannot be asked for, a catalogue task of control code
// -10 (never alarmed), an internal catalogue task and a manual task.
TEST_F(SonderAAO, UnitsTypesAndTasksOfOneSpecialAAO) {
  Exec(
      "INSERT INTO AAO (ID, ort, EINSATZART, stichwort, ZUSATZVORSCHLAG, ZEITEN) VALUES (101, "
      "'Talheim', 'B', 'B 2', 0, 'Tag')");
  Exec(
      "INSERT INTO AAO_ELEMENTE (AAO_ID, typ, rufname, wert, AUFGABEN_ID) VALUES (101, 'EM', "
      ":rtw, NULL, NULL), (101, 'TYP', 'MTW', '1', NULL), (101, 'ANST', NULL, NULL, 14), (101, "
      "'ANST', NULL, NULL, 4), (101, 'MAN', NULL, 'Ortswehr Talheim verständigen', NULL)",
      {{"rtw", kRtw1}});
  Einsetzen(kRtw1, "4711");
  const std::string nr = Einsatz({.ort = "Talheim"});
  const TQANVorschlag v = engine.MakeAndReturnVorschlag(nr);
  EXPECT_EQ(Vordisponiert(nr), std::vector<std::string>{kRtw2});
  EXPECT_THAT(v.Meldungen,
              ElementsAre(Meldung(0, "Wachenfolge für diese Einsatzstelle nicht definiert"),
                          Meldung(0, "Wachenfolge nicht definiert."),
                          Meldung(0, "EM-Typ \"MTW\" IST 0 < SOLL 1")));
  EXPECT_EQ(Zeilen("SELECT TEXT, WERT, ANST_ID, AUFGABEN_ID, ALARM, ADD_USER, ADD_TIME IS NOT "
                   "NULL, DATEN, FREE FROM AUFGABEN WHERE EINSATZNUMMER = :nr ORDER BY ID",
                   {{"nr", nr}}),
            (TZeilen{{"Energieversorger verständigen", "Stadtwerke Brunnwalde", "-10", "-1", "0",
                      "Vorschlag", "1", "0", "NULL"},
                     {"An Wachleitung übergeben", "wachleitung", "-7", "-1", "1", "Vorschlag", "1",
                      "4", "NULL"},
                     {"Ortswehr Talheim verständigen", "NULL", "-10", "NULL", "0", "Vorschlag", "1",
                      "NULL", "NULL"}}));
}

}  // namespace
}  // namespace hw::test
