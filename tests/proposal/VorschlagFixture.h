// The fixture of the pre-assignment and execution tests: the binary's own database with the demo
// data, whose tables that a proposal writes or a test changes are put back to the demo state
// before each test, a test context at a time the test chooses, and an engine set up as the
// follow-up actions set it up (assignable statuses 1 and 2, understaffed from 07:00 to 17:00,
// extended). Incidents are made in the demo town Brunnwalde.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "proposal/Vorschlag.h"
#include "takeover/Database.h"
#include "tests/support/TestKontext.h"

namespace hw::test {

MATCHER_P2(Meldung, severity, text, "") {
  return arg.Severity == severity && arg.Meldung == text;
}

// Renames a table while it lives, so that the statements reading or writing it fail.
class Verborgen {
 public:
  Verborgen(TDatabase& db, std::string table);
  ~Verborgen();
  Verborgen(const Verborgen&) = delete;
  Verborgen& operator=(const Verborgen&) = delete;

 private:
  TDatabase& db_;
  std::string table_;
};

// An incident, in Brunnwalde unless said otherwise.
struct TEinsatzort {
  std::string ortsteil, strasse, hausnummer;
  std::string art = "B", stichwort = "B 2";
  std::string objekt;
  std::optional<TKoordinate> position;
  std::string ort = "Brunnwalde";
};

// A new incident at `ort` in status "Erfasst"; its number.
std::string EinsatzAnlegen(TDatabase& db, const TEinsatzort& ort);

// Units of the demo data.
inline constexpr const char* kHlfMitte1 = "Florian Brunnwalde 1/46-1";  // HLF, status 2
inline constexpr const char* kHlfMitte2 = "Florian Brunnwalde 1/46-2";  // HLF, status 1
inline constexpr const char* kHlfNordheide = "Florian Brunnwalde 2/46-1";
inline constexpr const char* kDlk = "Florian Brunnwalde 1/33-1";
inline constexpr const char* kElw = "Florian Brunnwalde 1/11-1";
inline constexpr const char* kTlf = "Florian Brunnwalde 1/24-1";  // status 6, no substitute
inline constexpr const char* kMtw = "Florian Brunnwalde 2/19-1";
inline constexpr const char* kRtw1 = "Rotkreuz Brunnwalde 1/83-1";
inline constexpr const char* kRtw2 = "Rotkreuz Brunnwalde 1/83-2";
inline constexpr const char* kKtw = "Rotkreuz Brunnwalde 1/85-1";
inline constexpr const char* kNef = "Rotkreuz Brunnwalde 1/82-1";
inline constexpr const char* kKdoW = "Florian Kalkwerk 10-1";  // status 3, tasks by status
inline constexpr const char* kMess = "Florian Kalkwerk 52-1";  // one task for every status

// Places of the demo town: in the old town (place-wide station order, AAO 2 for "B 2"), in the
// district Nordheide (its own station order), on a street without area.
inline const TEinsatzort kMarktplatz{"Altstadt", "Marktplatz", "5"};
inline const TEinsatzort kHeideweg{"Nordheide", "Heideweg", "3"};
inline const TEinsatzort kKreisstrasse{"", "Kreisstraße 12", "1"};

class VorschlagTest : public ::testing::Test {
 protected:
  // A Wednesday, 08:00: understaffed, AAO time "Tag".
  VorschlagTest() : VorschlagTest(MakeLocalDateTime(2024, 12, 18, 8, 0)) {}
  explicit VorschlagTest(LocalDateTime jetzt);

  // Puts every table that a proposal writes or a test changes back to the demo state.
  void Demozustand();
  // A new incident at `ort` in status "Erfasst"; its number.
  std::string Einsatz(const TEinsatzort& ort);
  // The same with the keyword `art`/`stichwort`.
  std::string Einsatz(TEinsatzort ort, const std::string& art, const std::string& stichwort);

  TZeilen Zeilen(const std::string& sql, const TParams& params = {});
  // The first column of every row.
  std::vector<std::string> Spalte(const std::string& sql, const TParams& params = {});
  void Exec(const std::string& sql, const TParams& params = {});
  // Call signs of the units pre-assigned to the incident, and of those in it, in call-sign order.
  std::vector<std::string> Vordisponiert(const std::string& nr);
  std::vector<std::string> ImEinsatz(const std::string& nr);
  // Puts the unit into the incident `nr` (EINSATZ), as another dispatch would.
  void Einsetzen(const std::string& rufname, const std::string& nr);
  // A connection of its own to the test's database, as another program of the dispatch system
  // would have it.
  std::unique_ptr<TDatabase> AndereVerbindung();

  TestKontext k;
  TQANAlarmvorschlag engine{k};
};

}  // namespace hw::test
