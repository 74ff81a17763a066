// What incident creation does when the database fails it: a refused insert, a lost answer, a
// reconnect that fails, a failure after the number is known; and what one alarm costs in
// statements.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "takeover/mdleinsatzuebernahme.h"
#include "tests/takeover/EinsatzFixture.h"
#include "tests/takeover/TcpRelay.h"

namespace hw {
namespace {

using test::Liste;
using Strings = std::vector<std::string>;

const TFeldliste& Alarm() {
  static const TFeldliste liste = Liste({{"STRASSE", std::string("Marktplatz")},
                                         {"ORT", std::string("Brunnwalde")},
                                         {"ORTSTEIL", std::string("Altstadt")}});
  return liste;
}

class EinsatzAnlage : public test::EinsatzTest {};

TEST_F(EinsatzAnlage, ARefusedInsertReconnectsAndRunsOnceMoreOnTheNewSession) {
  // Refused on this session only: the retry succeeds only if the connection was really renewed.
  Trigger("BEFORE INSERT", "@anlage_scheitert = 1");
  ExecStatement(k.database, "SET @anlage_scheitert = 1");
  const TEinsatzErgebnis r = CreateEinsatz(k, Alarm());
  ASSERT_FALSE(r.Einsatznummer.empty());
  EXPECT_TRUE(r.Neu);
  EXPECT_EQ(Anzahl(), 1);
  EXPECT_EQ(Wert(r.Einsatznummer, "STRASSE"), "Marktplatz");
  EXPECT_EQ(Zeilen(0, "Fehler bei ExecSQL - "),
            Strings{"Fehler bei ExecSQL - Verbindung zur Datenbank wird resetet."});
  EXPECT_TRUE(Geloggt(5, "Fehlerbedingtes Wiederverbinden erfolgt."));
  EXPECT_TRUE(Geloggt(5, "Insert nach Fehlerfolge erfolgt."));
  EXPECT_TRUE(Geloggt(5, "Neuer Einsatz erstellt. (" + r.Einsatznummer + ")"));
  EXPECT_EQ(k.telegrams.back(), "EINSATZ|NEW|" + r.Einsatznummer);
}

TEST_F(EinsatzAnlage, ASecondRefusalEndsTheAlarmWithItsReason) {
  Trigger("BEFORE INSERT", "TRUE");
  const TEinsatzErgebnis r = CreateEinsatz(k, Alarm());
  EXPECT_EQ(r.Einsatznummer, "");
  EXPECT_EQ(Anzahl(), 0);
  EXPECT_TRUE(k.telegrams.empty());
  const Strings zweiter = Zeilen(0, "Fehler bei 2. ExecSQL (");
  ASSERT_EQ(zweiter.size(), 1u);
  EXPECT_NE(zweiter[0].find("vom Test abgewiesen"), std::string::npos) << zweiter[0];
  const Strings gesamt = Zeilen(0, "Fehler bei CreateEinsatz! (");
  ASSERT_EQ(gesamt.size(), 1u);
  EXPECT_NE(gesamt[0].find("vom Test abgewiesen"), std::string::npos) << gesamt[0];
  EXPECT_EQ(Zeilen(0, "Fehler bei ExecSQL - ").size(), 1u);  // one retry, no more
}

TEST_F(EinsatzAnlage, AFailureAfterTheNumberIsKnownStillReturnsTheNumber) {
  Trigger("BEFORE UPDATE", "NEW.LASTCHANGE_USER = 'Halvoranwache'");
  const TEinsatzErgebnis r = CreateEinsatz(k, Alarm());
  ASSERT_FALSE(r.Einsatznummer.empty());
  EXPECT_TRUE(r.Neu);
  const Strings fehler = Zeilen(0, "Fehler beim Erstellen des Einsatzes! (");
  ASSERT_EQ(fehler.size(), 1u);
  EXPECT_NE(fehler[0].find("vom Test abgewiesen"), std::string::npos) << fehler[0];
  EXPECT_EQ(Wert(r.Einsatznummer, "STRASSE"), "NULL");  // the rest is skipped
  EXPECT_TRUE(k.telegrams.empty());
}

// A relay of its own for each test, set up before the test's connection goes through it.
struct TRelay {
  test::TTcpRelay relay{test::EinsatzDb().Server, test::EinsatzDb().Port};
};

// The database reached through a relay that can cut or silence the link, with time-outs of a
// second.
class EinsatzAnlageUeberRelay : protected TRelay, public test::EinsatzTest {
 protected:
  EinsatzAnlageUeberRelay() : test::EinsatzTest(UeberRelay(relay)) {}

  static TConnectionParams UeberRelay(const test::TTcpRelay& relay) {
    TConnectionParams params = test::EinsatzDb();
    params.Port = relay.Port();
    params.ConnectTimeout = params.ReadTimeout = params.WriteTimeout = std::chrono::seconds(1);
    return params;
  }
};

TEST_F(EinsatzAnlageUeberRelay, AnInsertWhoseAnswerWasLostDoesNotOpenASecondIncident) {
  relay.DropNextAnswer();
  const TEinsatzErgebnis r = CreateEinsatz(k, Alarm());
  ASSERT_FALSE(r.Einsatznummer.empty());
  EXPECT_TRUE(r.Neu);
  EXPECT_EQ(Anzahl(), 1);
  EXPECT_EQ(Wert(r.Einsatznummer, "STRASSE"), "Marktplatz");
  EXPECT_TRUE(Geloggt(0, "Fehler bei ExecSQL - Verbindung zur Datenbank wird resetet."));
  EXPECT_TRUE(Geloggt(5, "Fehlerbedingtes Wiederverbinden erfolgt."));
  EXPECT_TRUE(Geloggt(5,
                      "Der erste Insert wurde ausgeführt, nur seine Antwort ging verloren: "
                      "Einsatz <" +
                          r.Einsatznummer + "> wird verwendet."));
  EXPECT_FALSE(Geloggt(5, "Insert nach Fehlerfolge erfolgt."));
  EXPECT_EQ(k.telegrams.back(), "EINSATZ|NEW|" + r.Einsatznummer);
}

TEST_F(EinsatzAnlageUeberRelay, AFailedReconnectIsLoggedAndTheRetryStillTried) {
  // Silent until the end of the test: the insert never reaches the server.
  relay.SetSilent(true);
  const TEinsatzErgebnis r = CreateEinsatz(k, Alarm());
  EXPECT_EQ(r.Einsatznummer, "");
  EXPECT_EQ(Zeilen(0, "Fehler bei ExecSQL - ").size(), 1u);
  EXPECT_EQ(Zeilen(0, "Fehler bei Wiederverbinden zu Datenbank(").size(), 1u);
  EXPECT_EQ(Zeilen(0, "Fehler bei 2. ExecSQL (").size(), 1u);
  EXPECT_EQ(Zeilen(0, "Fehler bei CreateEinsatz! (").size(), 1u);
  EXPECT_TRUE(k.telegrams.empty());
  TDatabase direkt(test::EinsatzDb(), k.clock);
  direkt.Connect();
  EXPECT_EQ(OpenQuery(direkt, "SELECT COUNT(*) FROM EINSAETZE")->Field(0).AsInt64(), 0);
}

// Round trips of a new and of an updated incident once the statements are prepared. The
// statements, for a field list of 7 one-assignment lines and a fragment whose address the
// house-number data know, with the default settings:
//   column metadata (the ini column), duplicate search, [insert], LASTCHANGE, 7 lines, the
//   fragment, 2 keyword completions, storm mode, KOORDX/KOORDY, and for the new incident the
//   coordinate query, the house-number query and the coordinate update (the updated one keeps
//   its coordinates).
constexpr std::uint64_t kNeu = 19;
constexpr std::uint64_t kUpdate = 15;

std::uint64_t Prepares(TDatabase& db) {
  return OpenQuery(db, "SHOW SESSION STATUS LIKE 'Com_stmt_prepare'")->Field(1).AsInt64();
}

TEST_F(EinsatzAnlage, CountsTheStatementsOfOneAlarmAndPreparesEachOnce) {
  const auto alarm = [](int nummer) {
    return Liste({{"interne_nummer", std::to_string(nummer)},
                  {"STRASSE", std::string("Marktplatz")},
                  {"HAUSNUMMER", std::string("1")},
                  {"ORT", std::string("Brunnwalde")},
                  {"ORTSTEIL", std::string("Altstadt")},
                  {"STICHWORT", std::string("B 2")},
                  {"EINSATZART", std::string("B")}},
                 {"MELDEWEG='Fax'"});
  };
  const std::uint64_t preparesVorher = Prepares(k.database);
  std::vector<std::uint64_t> neu, update;
  for (int i = 0; i < 10; ++i) {
    for (auto* runden : {&neu, &update}) {  // the same number twice: new, then updated
      const std::uint64_t vorher = k.database.RoundTrips();
      const TEinsatzErgebnis r = CreateEinsatz(k, alarm(i));
      runden->push_back(k.database.RoundTrips() - vorher);
      ASSERT_EQ(r.Neu, runden == &neu);
      ASSERT_EQ(Wert(r.Einsatznummer, "KOORD_SOURCE"), "Hausnummerdaten QAN");
    }
  }
  std::cout << "Round trips, new incident: first " << neu[0] << ", then " << neu[1]
            << "; updated incident: first " << update[0] << ", then " << update[1]
            << "; statements prepared: " << k.database.CachedStatements() << "\n";
  for (int i = 1; i < 10; ++i) {
    EXPECT_EQ(neu[i], kNeu) << i;
    EXPECT_EQ(update[i], kUpdate) << i;
  }
  // Every statement was prepared once on the server for all twenty alarms (the status query
  // itself goes over the text protocol).
  EXPECT_EQ(Prepares(k.database) - preparesVorher, k.database.CachedStatements());
  EXPECT_EQ(Zeilen(3, "Fehler"), Strings{});
}

}  // namespace
}  // namespace hw
