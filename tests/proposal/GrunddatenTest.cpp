// The base data of a proposal against the demo town in a real database: the area by position,
// object and street range; station order and AAO of an area, a district and the whole place;
// understaffing by the context's clock with the holidays; the object; the pre-assigned units; and
// what an unusable area polygon does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "proposal/Vorschlag.h"
#include "takeover/QANDatenbank.h"
#include "tests/proposal/VorschlagFixture.h"
#include "tests/support/TestKontext.h"

namespace hw {
namespace {

using namespace std::chrono_literals;
using test::Meldung;
using test::Verborgen;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

// The base data are seen alone: this suite's database has no rules of the pre-assignment (vehicle
// types by keyword, elements of AAOs and special AAOs), which would add units and messages of
// their own.
const TConnectionParams& Db() {
  // Runs once, on the first call, as a function-local static, so every test of this suite shares
  // one database made with demo data and then stripped of the three rule tables; each later call
  // returns the same parameters.
  static const TConnectionParams params = [] {
    TConnectionParams p = test::CreateTestDatabase("proposal", /*demoData=*/true);
    TDatabase db(p, test::TestClock());
    db.Connect();
    for (const char* tabelle : {"EM_STICHWORT", "em_vorschlag", "AAO_ELEMENTE"}) {
      db.Execute(std::string("DELETE FROM ") + tabelle);
    }
    return p;
  }();
  return params;
}

// The station orders of the demo town: the whole place, two districts, two areas.
const std::string kOrtFolge = "FW Brunnwalde-Mitte\r\nFW Nordheide\r\nFW Mühlbach\r\nRW Brunnwalde";
// Each station order is one CRLF-joined string that is compared whole against Wachenfolge, so both
// the order of the stations and the separator must match.
const std::string kNordheideFolge =
    "FW Nordheide\r\nFW Brunnwalde-Mitte\r\nFW Mühlbach\r\nRW Brunnwalde";
const std::string kMuehlbachFolge =
    "FW Mühlbach\r\nFW Brunnwalde-Mitte\r\nFW Nordheide\r\nRW Brunnwalde";
const std::string kKalkwerkFolge =
    "FW Nordheide\r\nFW Brunnwalde-Mitte\r\nRW Brunnwalde\r\nFW Mühlbach";
const std::string kBachaueFolge =
    "FW Mühlbach\r\nRW Brunnwalde\r\nFW Brunnwalde-Mitte\r\nFW Nordheide";

// Positions (lat, lon): in both Mühlbach and Bachaue; in Kalkwerk; in the box of Nordheide but
// outside its polygon; in no area.
constexpr TKoordinate kBachstrasse{51.29050, 10.12710};
constexpr TKoordinate kPapierfabrik{51.31920, 10.11620};
constexpr TKoordinate kNordheideBox{51.31700, 10.10950};
constexpr TKoordinate kKreisstrasse{51.29700, 10.11000};

using TEinsatz = test::TEinsatzort;

// The empty district and a street in no area make the proposal fall back to the place's station
// order, and the no-area case below expects the place's AAO 12.
const TEinsatz kAufDerKreisstrasse{.ortsteil = "", .strasse = "Kreisstraße 12"};

// An active area with a square box of 0.002 degrees around `mitte` and the given polygon text
// (NULL when none) while it lives.
class Zusatzgebiet {
 public:
  // The box takes lon as x and lat as y, each ±0.001 around `mitte`; for kPapierfabrik that is
  // koordxmin 10.11520 to koordxmax 10.11720. A std::nullopt polygon binds a default TValue, which
  // the last test uses for an area without an outline.
  Zusatzgebiet(TDatabase& db, const std::string& name, TKoordinate mitte,
               std::optional<std::string> polygon)
      : db_(db), name_(name) {
    ExecStatement(db_,
                  "INSERT INTO aao_gebiete (aaogebiet, beschreibung, koordxmin, koordxmax, "
                  "koordymin, koordymax, aktiv, polygon) VALUES (:name, 'vorübergehend', :x - "
                  "0.001, :x + 0.001, :y - 0.001, :y + 0.001, 1, :polygon)",
                  {{"name", name},
                   {"x", mitte.lon},
                   {"y", mitte.lat},
                   {"polygon", polygon ? TValue(*polygon) : TValue()}});
  }
  // Deleting the row keeps the shared database as it was for later tests; the error is caught and
  // reported as a test failure, because an exception thrown from a destructor during stack
  // unwinding would end the process.
  ~Zusatzgebiet() {
    try {
      ExecStatement(db_, "DELETE FROM aao_gebiete WHERE aaogebiet = :name", {{"name", name_}});
    } catch (const std::exception& e) {
      ADD_FAILURE() << "cannot remove area " << name_ << ": " << e.what();
    }
  }

 private:
  TDatabase& db_;
  std::string name_;
};

class Grunddaten : public ::testing::Test {
 protected:
  // The 7h and 17h bounds drive the understaffing test below, where both bounds themselves give 2
  // (not understaffed) and only the times strictly between them give 1.
  Grunddaten() {
    engine.SetS1Zuteilbar(1);
    engine.SetS2Zuteilbar(2);
    engine.SetTimeStartUnterbesetzt(7h);
    engine.SetTimeEndeUnterbesetzt(17h);
    engine.SetErweitert(true);
  }

  // Each call adds a new incident to the shared database, and Vorschlag makes the proposal for it
  // straight away.
  std::string Anlegen(const TEinsatz& e) { return test::EinsatzAnlegen(k.database, e); }

  TQANVorschlag Vorschlag(const TEinsatz& e) { return engine.MakeAndReturnVorschlag(Anlegen(e)); }

  // k is declared before engine, so it is built first; engine is built from k, and swapping the
  // two members would hand it a context that does not exist yet. The start time of 08:00 lies
  // inside the 7–17 window.
  test::TestKontext k{Db(), MakeLocalDateTime(2024, 12, 18, 8, 0)};  // a Wednesday
  TQANAlarmvorschlag engine{k};
};

// For each area the position falls in, the proposal adds a level 9 check and a "Treffer"; once
// both hits are known, a level 4 warning names the first area, which is the one used.
TEST_F(Grunddaten, PositionInTwoAreasTakesTheFirstAndSaysSo) {
  // The flag comes back unchanged as bkeinAlarm in the result.
  engine.SetKeinAlarm(true);
  const std::string nr = Anlegen({.ortsteil = "Mühlbach",
                                  .strasse = "Bachstraße",
                                  .hausnummer = "4",
                                  .position = kBachstrasse});
  const TQANVorschlag v = engine.MakeAndReturnVorschlag(nr);
  EXPECT_EQ(v.ENR, nr);
  EXPECT_EQ(v.Koordinate.lat, kBachstrasse.lat);
  EXPECT_EQ(v.Koordinate.lon, kBachstrasse.lon);
  EXPECT_EQ(v.AAOGebiet, "Mühlbach");
  EXPECT_THAT(v.Meldungen,
              ElementsAre(Meldung(9, "Prüfe auf AAO-Gebiet: Mühlbach (Ortsteil Mühlbach)"),
                          Meldung(9, "Treffer"),
                          Meldung(9,
                                  "Prüfe auf AAO-Gebiet: Bachaue (Überschwemmungsgebiet am "
                                  "Mühlbach)"),
                          Meldung(9, "Treffer"),
                          Meldung(4,
                                  "Für den Einsatz wurden mehrere AAO-Gebiete ermittelt, es wird "
                                  "das AAO-Gebiet \"Mühlbach\" verwendet.")));
  // Mühlbach has no rows of its own: the district's station order and the place's AAO, not
  // those of the other area.
  EXPECT_EQ(v.Wachenfolge, kMuehlbachFolge);
  // The same AAO id as in the no-area case, because Mühlbach has no AAO rows of its own.
  EXPECT_EQ(v.idAAO, 12);
  // 1 because the fixture's clock, Wednesday 08:00, lies inside the 7–17 window.
  EXPECT_EQ(v.iUnterbesetzt, 1);
  EXPECT_EQ(v.iObjektID, -1);
  EXPECT_TRUE(v.bErweitert);
  EXPECT_TRUE(v.bkeinAlarm);
}

// The position is checked against Nordheide but gives no "Treffer", so no area is set and the
// place's station order is used.
TEST_F(Grunddaten, BoxAloneIsNoHit) {
  TEinsatz e = kAufDerKreisstrasse;
  e.position = kNordheideBox;
  const TQANVorschlag v = Vorschlag(e);
  EXPECT_THAT(v.Meldungen, ElementsAre(Meldung(
                               9, "Prüfe auf AAO-Gebiet: Nordheide (Nordheide mit Sportplatz)")));
  EXPECT_EQ(v.AAOGebiet, "");
  EXPECT_EQ(v.Wachenfolge, kOrtFolge);
}

// The cases are positional: ortsteil, strasse, hausnummer, art, stichwort, objekt. "TH Baum" in
// Mühlbach still takes the district's station order, but no AAO is found for it at any level, so
// the id is -1.
TEST_F(Grunddaten, StationOrderAndAaoOfAreaDistrictAndPlace) {
  const struct {
    TEinsatz einsatz;
    std::string gebiet, folge;
    int aao, objekt;
  } cases[] = {
      // An area with rows of its own.
      {{"Am Kalkwerk", "Kalkwerkstraße", "1", "B", "B BMA", "Papierfabrik Brunnwalde"},
       "Kalkwerk",
       kKalkwerkFolge,
       3,
       3},
      {{"Mühlbach", "Talstraße", "25a", "B", "B 2"}, "Bachaue", kBachaueFolge, 13, -1},
      // An area without an AAO for the keyword: the place's, not another area's.
      {{"Am Kalkwerk", "Kalkwerkstraße", "1", "B", "B 2"}, "Kalkwerk", kKalkwerkFolge, 12, -1},
      // Areas without rows: the district's, else the place's.
      {{"Nordheide", "Heideweg", "3", "B", "B BMA"}, "Nordheide", kNordheideFolge, 11, -1},
      {{"Altstadt", "Marktplatz", "5", "B", "B 2"}, "Altstadt", kOrtFolge, 2, -1},
      {{"Mühlbach", "Bachstraße", "2", "TH", "TH Baum"}, "Mühlbach", kMuehlbachFolge, -1, -1},
      // No area at all.
      {kAufDerKreisstrasse, "", kOrtFolge, 12, -1},
  };
  // Each case creates its own incident; `where` labels a failure with the street and keyword.
  for (const auto& c : cases) {
    const TQANVorschlag v = Vorschlag(c.einsatz);
    const std::string where = c.einsatz.strasse + " " + c.einsatz.stichwort;
    EXPECT_THAT(v.Meldungen, IsEmpty()) << where;
    EXPECT_EQ(v.AAOGebiet, c.gebiet) << where;
    EXPECT_EQ(v.Wachenfolge, c.folge) << where;
    EXPECT_EQ(v.idAAO, c.aao) << where;
    EXPECT_EQ(v.iObjektID, c.objekt) << where;
  }
}

// Only blanks are skipped, not tabs; one sign must stand directly before the digits; reading stops
// at the first non-digit; no digits give 0; the result is clamped to int32. So "  7 b" gives 7, "-
// 5" gives 0, and "99999999999" gives 2147483647.
TEST(LeadingInteger, TakesTheDigitsAfterBlanksAndASign) {
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {{"25a", 25},
               {"12", 12},
               {"  7 b", 7},
               {"-3", -3},
               {"+4", 4},
               {"0012", 12},
               {"", 0},
               {"a1", 0},
               {"- 5", 0},
               {"\t5", 0},
               {"2147483647", 2147483647},
               {"99999999999", 2147483647},
               {"-99999999999", -2147483647 - 1}};
  for (const auto& c : cases) EXPECT_EQ(LeadingInteger(c.text), c.value) << c.text;
}

// The house number goes through LeadingInteger before the ranges are matched: "25a" gives 25 and "
// 99b" gives 99, both Bachaue. An empty number (0), -25 and 150 match no range and take the first
// street row, Mühlbach.
TEST_F(Grunddaten, AreaByObjectBeforeTheHouseNumberRangeOfTheStreet) {
  const struct {
    std::string hausnummer, objekt, gebiet;
    int objektId;
  } cases[] = {
      {"25a", "", "Bachaue", -1},
      {"21", "", "Bachaue", -1},
      {" 99b", "", "Bachaue", -1},
      {"7", "", "Mühlbach", -1},
      {"20", "", "Mühlbach", -1},
      {"150", "", "Mühlbach", -1},  // no range: the first street row
      {"", "", "Mühlbach", -1},
      {"-25", "", "Mühlbach", -1},
      {"30", "Pumpwerk Talstraße", "Mühlbach", 11},  // the object's own area
      {"31", "Pumpwerk Talstraße", "Bachaue", -1},   // not the object's address
  };
  // A matching object wins over the range: at number 30 the object gives its own area and id 11.
  // At 31 the object is not at its address, so the range gives Bachaue.
  for (const auto& c : cases) {
    const TQANVorschlag v = Vorschlag({.ortsteil = "Mühlbach",
                                       .strasse = "Talstraße",
                                       .hausnummer = c.hausnummer,
                                       .objekt = c.objekt});
    EXPECT_EQ(v.AAOGebiet, c.gebiet) << "'" << c.hausnummer << "'";
    EXPECT_EQ(v.iObjektID, c.objektId) << "'" << c.hausnummer << "'";
  }
}

// The same incident data are read twice: first without the extended proposal, where the street
// range decides, then with it, where the position wins.
TEST_F(Grunddaten, WithoutExtendedProposalThePositionIsNotRead) {
  const TEinsatz e{.ortsteil = "Mühlbach",
                   .strasse = "Talstraße",
                   .hausnummer = "25a",
                   .position = kPapierfabrik};
  engine.SetErweitert(false);
  TQANVorschlag v = Vorschlag(e);
  EXPECT_EQ(v.AAOGebiet, "Bachaue");
  EXPECT_THAT(v.Meldungen, IsEmpty());
  EXPECT_FALSE(v.Koordinate.IsValid());
  EXPECT_FALSE(v.bErweitert);
  // The engine is switched back on, and the second Vorschlag call creates a new incident rather
  // than reusing the first one.
  engine.SetErweitert(true);
  v = Vorschlag(e);
  EXPECT_EQ(v.AAOGebiet, "Kalkwerk");
  EXPECT_EQ(v.Wachenfolge, kKalkwerkFolge);
}

// Holidays, Saturdays and Sundays give 2 at any hour; only working days within the window give 1.
TEST_F(Grunddaten, UnderstaffedOnWorkingDaysStrictlyWithinThePeriod) {
  const std::string nr = Anlegen(kAufDerKreisstrasse);
  const struct {
    LocalDateTime zeit;
    int unterbesetzt;
    const char* what;
  } cases[] = {
      {MakeLocalDateTime(2024, 12, 18, 8, 0), 1, "Wednesday 08:00"},
      {MakeLocalDateTime(2024, 12, 18, 7, 0), 2, "07:00:00.000"},
      {MakeLocalDateTime(2024, 12, 18, 7, 0, 0, 1), 1, "07:00:00.001"},
      {MakeLocalDateTime(2024, 12, 18, 16, 59, 59, 999), 1, "16:59:59.999"},
      {MakeLocalDateTime(2024, 12, 18, 17, 0), 2, "17:00"},
      {MakeLocalDateTime(2024, 12, 18, 3, 0), 2, "03:00"},
      {MakeLocalDateTime(2024, 3, 28, 8, 0), 1, "the Thursday before Easter"},
      {MakeLocalDateTime(2024, 3, 29, 8, 0), 2, "Good Friday"},
      {MakeLocalDateTime(2024, 4, 1, 16, 0), 2, "Easter Monday"},
      {MakeLocalDateTime(2024, 5, 9, 8, 0), 2, "Ascension Day"},
      {MakeLocalDateTime(2024, 10, 3, 8, 0), 2, "a fixed holiday (Thursday)"},
      {MakeLocalDateTime(2024, 10, 4, 8, 0), 1, "the day after"},
      {MakeLocalDateTime(2024, 12, 21, 8, 0), 2, "Saturday"},
      {MakeLocalDateTime(2024, 12, 22, 10, 0), 2, "Sunday"},
  };
  for (const auto& c : cases) {
    // The incident stays the same; only the clock moves between proposals, so each result reflects
    // only the time.
    k.clock.Set(c.zeit);
    EXPECT_EQ(engine.MakeAndReturnVorschlag(nr).iUnterbesetzt, c.unterbesetzt) << c.what;
  }
  // An empty log shows that the holiday table was read without error for every case.
  EXPECT_THAT(k.log.lines, IsEmpty());
}

// Good Friday would give 2, but while the holiday table is hidden the day counts as a working day,
// giving 1, and the failure is logged instead of added to the messages.
TEST_F(Grunddaten, UnreadableHolidaysCountAsAWorkingDayAndAreLogged) {
  const std::string nr = Anlegen(kAufDerKreisstrasse);
  k.clock.Set(MakeLocalDateTime(2024, 3, 29, 8, 0));  // Good Friday
  const Verborgen feiertage(k.database, "FEIERTAGE");
  const TQANVorschlag v = engine.MakeAndReturnVorschlag(nr);
  EXPECT_EQ(v.iUnterbesetzt, 1);
  EXPECT_EQ(v.iObjektID, -1);
  EXPECT_THAT(v.Meldungen, IsEmpty());
  // The understaffing and the AAO time each look the holiday up, and each says it could not.
  EXPECT_EQ(v.AAOtime, "Tag");
  // Exactly two level 3 lines are written, one for the understaffing lookup and one for the AAO
  // time.
  ASSERT_EQ(k.log.lines.size(), 2u);
  for (const auto& [level, text] : k.log.lines) {
    EXPECT_EQ(level, 3);
    EXPECT_THAT(text, StartsWith("Feiertage konnten nicht gelesen werden: "));
  }
}

// Kalkwerk matches first; checking the one-point polygon of Baustelle then fails. The messages
// gathered so far are kept, a level 0 error is appended, and every base-data field returns to its
// default, even bErweitert and bkeinAlarm, which were set.
TEST_F(Grunddaten, UnusablePolygonEndsTheBaseDataAfterTheMessagesSoFar) {
  engine.SetKeinAlarm(true);
  {
    const Zusatzgebiet baustelle(k.database, "Baustelle", kPapierfabrik,
                                 "<qanmap><polygon><point lat=\"51.3\" lon=\"10.1\"/></polygon>"
                                 "</qanmap>");
    const TQANVorschlag v = Vorschlag({.ortsteil = "Am Kalkwerk",
                                       .strasse = "Kalkwerkstraße",
                                       .hausnummer = "1",
                                       .objekt = "Papierfabrik Brunnwalde",
                                       .position = kPapierfabrik});
    EXPECT_THAT(
        v.Meldungen,
        ElementsAre(Meldung(9, "Prüfe auf AAO-Gebiet: Kalkwerk (Gewerbegebiet Am Kalkwerk)"),
                    Meldung(9, "Treffer"),
                    Meldung(9, "Prüfe auf AAO-Gebiet: Baustelle (vorübergehend)"),
                    Meldung(0,
                            "Fehler beim Generieren der Grunddaten: Ein Polygon muss durch "
                            "mindestens zwei Punkte definiert sein")));
    EXPECT_EQ(v.AAOGebiet, "");
    EXPECT_EQ(v.Wachenfolge, "");
    EXPECT_EQ(v.idAAO, -1);
    EXPECT_EQ(v.iUnterbesetzt, -1);
    EXPECT_EQ(v.iObjektID, -1);
    EXPECT_FALSE(v.bErweitert);
    EXPECT_FALSE(v.bkeinAlarm);
  }
  // An area without a polygon still has a box around kKreisstrasse, so the check is reached and
  // fails with "kein Polygon".
  const Zusatzgebiet leer(k.database, "Ohne Umriss", kKreisstrasse, std::nullopt);
  TEinsatz e = kAufDerKreisstrasse;
  e.position = kKreisstrasse;
  const TQANVorschlag v = Vorschlag(e);
  EXPECT_THAT(v.Meldungen,
              ElementsAre(Meldung(9, "Prüfe auf AAO-Gebiet: Ohne Umriss (vorübergehend)"),
                          Meldung(0,
                                  "Fehler beim Generieren der Grunddaten: In den Daten konnte kein "
                                  "Polygon gefunden werden")));
  EXPECT_EQ(v.Wachenfolge, "");
  EXPECT_EQ(v.idAAO, -1);
}

// 1/46-1 has no incident; 1/46-2 has an empty EINSATZ and still counts as free; 1/33-1 is in
// incident 4711; 2/46-1 is pre-assigned to 4711. Only the first two may be listed.
TEST_F(Grunddaten, ListsTheUnitsPreAssignedToTheIncidentAndInNoIncident) {
  const std::string nr = Anlegen(kAufDerKreisstrasse);
  // The guard is declared before the Verborgen guard below, so it is destroyed after it. It resets
  // every unit in the shared database, even when an assertion fails or an exception is thrown.
  struct Zuruecksetzen {
    TDatabase& db;
    ~Zuruecksetzen() {
      ExecStatement(db, "UPDATE EINSATZMITTEL SET VORDISPONIERT = NULL, EINSATZ = NULL");
    }
  } zuruecksetzen{k.database};
  ExecStatement(k.database,
                "UPDATE EINSATZMITTEL SET VORDISPONIERT = :nr WHERE RUFNAME IN ('Florian "
                "Brunnwalde 1/46-1', 'Florian Brunnwalde 1/46-2', 'Florian Brunnwalde 1/33-1')",
                {{"nr", nr}});
  ExecStatement(
      k.database,
      "UPDATE EINSATZMITTEL SET EINSATZ = '' WHERE RUFNAME = 'Florian Brunnwalde 1/46-2'");
  ExecStatement(k.database,
                "UPDATE EINSATZMITTEL SET EINSATZ = '4711' WHERE RUFNAME = 'Florian Brunnwalde "
                "1/33-1'");
  ExecStatement(k.database,
                "UPDATE EINSATZMITTEL SET VORDISPONIERT = '4711' WHERE RUFNAME = 'Florian "
                "Brunnwalde 2/46-1'");
  const TQANVorschlag v = engine.MakeAndReturnVorschlag(nr);
  std::vector<std::string> rufnamen;
  for (const TEinsatzmittelVorschlag& em : v.Einsatzmittel) rufnamen.push_back(em.Rufname);
  EXPECT_THAT(rufnamen,
              UnorderedElementsAre("Florian Brunnwalde 1/46-1", "Florian Brunnwalde 1/46-2"));

  // The units' database errors reach the caller.
  const Verborgen einsatzmittel(k.database, "EINSATZMITTEL");
  // Unlike the polygon errors above, a database error while reading the units is not turned into a
  // message; it is thrown to the caller.
  EXPECT_THROW(engine.MakeAndReturnVorschlag(nr), TDatabaseError);
}

// Five messages, two checks with hits and the warning, are needed to show that none of them carry
// over into the next proposal.
TEST_F(Grunddaten, ASecondProposalStartsFromACleanRecord) {
  const TQANVorschlag erster = Vorschlag({.ortsteil = "Mühlbach",
                                          .strasse = "Bachstraße",
                                          .hausnummer = "4",
                                          .position = kBachstrasse});
  ASSERT_EQ(erster.Meldungen.size(), 5u);
  const std::string nr = Anlegen({.ortsteil = "Nordheide",
                                  .strasse = "Heideweg",
                                  .hausnummer = "3",
                                  .art = "TH",
                                  .stichwort = "TH Baum",
                                  .objekt = "Gymnasium am Heidberg"});
  // Without a position the coordinate stays invalid; the area comes from the street, the object id
  // comes from "Gymnasium am Heidberg", and "TH Baum" has no AAO.
  const TQANVorschlag zweiter = engine.MakeAndReturnVorschlag(nr);
  EXPECT_EQ(zweiter.ENR, nr);
  EXPECT_THAT(zweiter.Meldungen, IsEmpty());
  EXPECT_FALSE(zweiter.Koordinate.IsValid());
  EXPECT_EQ(zweiter.AAOGebiet, "Nordheide");
  EXPECT_EQ(zweiter.idAAO, -1);
  EXPECT_EQ(zweiter.iObjektID, 2);
}

}  // namespace
}  // namespace hw
