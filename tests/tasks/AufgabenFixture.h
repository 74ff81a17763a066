// The fixture of the task runner tests: the binary's own database with the demo data, whose
// tables that the runners touch are put back to the demo state before each test, a test context
// on it, and both runners behind one call each, so that a table of cases can say what the
// current and the legacy runner do.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "takeover/QANDatenbank.h"
#include "tasks/Aufgaben.h"
#include "tasks/mdlEinsatzmittel.h"
#include "tasks/mdlQANaufgaben.h"
#include "tests/support/TestKontext.h"

namespace hw::test {

// Placeholders of expected texts ("{nr}" for the incident number) with their values.
using TPlatzhalter = std::vector<std::pair<std::string, std::string>>;
std::string Ersetzt(std::string text, const TPlatzhalter& werte);
std::vector<std::string> Ersetzt(const std::vector<std::string>& texte, const TPlatzhalter& werte);
TZeilen Ersetzt(const TZeilen& zeilen, const TPlatzhalter& werte);

enum class TRunner { Aktuell, Alt };

inline const char* Name(TRunner r) {
  return r == TRunner::Aktuell ? "TQANAufgabe" : "Alt";
}

// What one call of a runner gave: its result text and the telegrams, those the current runner
// collected or those the legacy runner sent.
struct TLauf {
  std::string Ergebnis;
  std::vector<std::string> Telegramme;
};

class AufgabenTest : public ::testing::Test {
 protected:
  AufgabenTest();

  // Puts every table that a runner writes or a test changes back to the demo state.
  void Demozustand();
  // A new incident with this STATUS (NULL when empty); its number.
  std::string Einsatz(const std::string& status = "Erfasst");
  TZeilen Zeilen(const std::string& sql, const TParams& params = {});
  std::int64_t Anzahl(const std::string& sql, const TParams& params = {});
  void Exec(const std::string& sql, const TParams& params = {});

  // The unit assignment of the runner: DispoEM of a runner made for this call (user
  // "QANVorschlag"), or DispoEinsatzmittel with the context's settings record.
  TLauf Dispo(TRunner runner, const std::string& rufname, const std::string& nr);
  // Execute of a runner made for this call, or ExecAufgabe, both with the user "QANVorschlag".
  TLauf Execute(TRunner runner, const std::string& nr, const std::string& wert,
                const std::string& text, std::int32_t anst_id);
  // DoAufgabe or InsertAufgabe (alarm switch as given; the current runner has it always on) for
  // the standard task `id`; `alarm` is the flag passed in and out.
  TLauf Starte(TRunner runner, int id, const std::string& nr, const std::string& rufname,
               bool& alarm, bool alarmschalter = true);

  // The telegrams sent to the central server and not yet taken by a TLauf.
  std::vector<std::string> Gesendet();

  TestKontext k;
};

}  // namespace hw::test
