// The fixture of the task runner tests: two databases with the demo data, one to work in and one
// that keeps the demo state to copy back from.
#include "tests/tasks/AufgabenFixture.h"

#include <utility>

#include "platform/Text.h"

namespace hw::test {
namespace {

// Created on first use and kept for the whole process; it is the database that every test of the
// fixture works in and changes.
const TConnectionParams& Arbeitsdb() {
  static const TConnectionParams params = CreateTestDatabase("aufgaben", true);
  return params;
}

// Only the name of this second database is kept, as the source RestoreTables copies from.
const std::string& Vorlage() {
  static const std::string name = CreateTestDatabase("aufgaben_vorlage", true).Database;
  return name;
}

// Every table that a runner writes or a test changes.
constexpr const char* kTabellen[] = {
    "EINSAETZE",        "AUFGABEN",          "MASSNAHMEN", "ERINNERUNGEN",   "PATIENTEN",
    "einsatz_freigabe", "ROVI_EINSAETZE",    "HISTORY",    "EINSATZMITTEL",  "EM_EINSAETZE",
    "TETRA_ENDGERAETE", "STANDARD_AUFGABEN", "LF_LAGEN",   "LF_NACHRICHTEN", "OPTIONEN",
    "PROTOKOLLE",       "PROTOKOLL_TAGS"};

}  // namespace

// The pairs apply one after another, so text inserted by one replacement is searched again by the
// pairs that follow.
std::string Ersetzt(std::string text, const TPlatzhalter& werte) {
  for (const auto& [platzhalter, wert] : werte) text = ReplaceAll(text, platzhalter, wert);
  return text;
}

std::vector<std::string> Ersetzt(const std::vector<std::string>& texte, const TPlatzhalter& werte) {
  std::vector<std::string> out;
  for (const std::string& text : texte) out.push_back(Ersetzt(text, werte));
  return out;
}

// Applies Ersetzt to each row of zeilen in order and keeps the row order.
TZeilen Ersetzt(const TZeilen& zeilen, const TPlatzhalter& werte) {
  TZeilen out;
  for (const auto& zeile : zeilen) out.push_back(Ersetzt(zeile, werte));
  return out;
}

// Every test starts from the demo state, because the constructor copies the listed tables back
// from the template before the test body runs.
AufgabenTest::AufgabenTest() : k(Arbeitsdb()) {
  Demozustand();
}

void AufgabenTest::Demozustand() {
  RestoreTables(k.database, Vorlage(), kTabellen);
}

// Returns the new row's InsertId as text; an empty status inserts NULL through an empty TValue.
std::string AufgabenTest::Einsatz(const std::string& status) {
  return std::to_string(
      k.database
          .Execute("INSERT INTO EINSAETZE (STATUS, STICHWORT, STICHWORT_KLARTEXT, ORT, EINSATZART) "
                   "VALUES (:STATUS, 'B BMA', 'Brandmeldeanlage ausgelöst', 'Brunnwalde', 'B')",
                   TParams{{"STATUS", status.empty() ? TValue{} : TValue{status}}})
          .InsertId);
}

TZeilen AufgabenTest::Zeilen(const std::string& sql, const TParams& params) {
  return test::Zeilen(k.database, sql, params);
}

std::int64_t AufgabenTest::Anzahl(const std::string& sql, const TParams& params) {
  return OpenQuery(k.database, sql, params)->Field(0).AsInt64();
}

void AufgabenTest::Exec(const std::string& sql, const TParams& params) {
  ExecStatement(k.database, sql, params);
}

// Takes the telegrams collected on k and leaves the list empty, so each call returns only those
// sent since the call before.
std::vector<std::string> AufgabenTest::Gesendet() {
  return std::exchange(k.telegrams, {});
}

// With TRunner::Alt the free function sends onto k.telegrams. The other runner must leave that
// list empty and return its telegrams through Telegramme(). Either way the result is a TLauf of
// result text and telegrams, so tests can compare the two runners.
TLauf AufgabenTest::Dispo(TRunner runner, const std::string& rufname, const std::string& nr) {
  if (runner == TRunner::Alt) {
    std::string ergebnis = DispoEinsatzmittel(k, rufname, nr, k.emOptionen);
    return {std::move(ergebnis), Gesendet()};
  }
  TQANAufgabe aufgabe(k);
  aufgabe.SetUsername("QANVorschlag");
  std::string ergebnis = aufgabe.DispoEM(rufname, nr);
  EXPECT_EQ(Gesendet(), std::vector<std::string>{}) << "the runner sends nothing itself";
  return {std::move(ergebnis), aufgabe.Telegramme()};
}

TLauf AufgabenTest::Execute(TRunner runner, const std::string& nr, const std::string& wert,
                            const std::string& text, std::int32_t anst_id) {
  if (runner == TRunner::Alt) {
    ExecAufgabe(k, nr, "QANVorschlag", wert, text, anst_id);
    return {"", Gesendet()};
  }
  TQANAufgabe aufgabe(k);
  aufgabe.SetUsername("QANVorschlag");
  aufgabe.Execute(nr, wert, text, anst_id);
  EXPECT_EQ(Gesendet(), std::vector<std::string>{}) << "the runner sends nothing itself";
  return {"", aufgabe.Telegramme()};
}

// The STANDARD_AUFGABEN row with the given ID is read first and handed to either runner, and alarm
// goes to both by reference. The current runner is expected to run only with alarmschalter true.
TLauf AufgabenTest::Starte(TRunner runner, int id, const std::string& nr,
                           const std::string& rufname, bool& alarm, bool alarmschalter) {
  const auto row =
      OpenQuery(k.database, "SELECT * FROM STANDARD_AUFGABEN WHERE ID = :ID", TParams{{"ID", id}});
  if (runner == TRunner::Alt) {
    InsertAufgabe(k, *row, nr, rufname, alarmschalter, alarm);
    return {"", Gesendet()};
  }
  EXPECT_TRUE(alarmschalter) << "the current runner has no alarm switch";
  TQANAufgabe aufgabe(k);
  aufgabe.SetUsername("QANVorschlag");
  aufgabe.DoAufgabe(*row, nr, rufname, alarm);
  EXPECT_EQ(Gesendet(), std::vector<std::string>{}) << "the runner sends nothing itself";
  return {"", aufgabe.Telegramme()};
}

}  // namespace hw::test
