// The dispatch proposal for one new incident: which AAO area the incident lies in, which station
// order and which AAO (alarm and dispatch order) of the dispatch database fit it, whether the
// service runs understaffed now, the incident's object, and the units pre-assigned to it
// (EINSATZMITTEL.VORDISPONIERT = the incident number). Everything the engine notices on the way
// becomes a message of the proposal record instead of an exception, so that one faulty step never
// stops the others.
#pragma once

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"
#include "platform/Format.h"
#include "proposal/Vorschlag.Geo.h"
#include "takeover/Database.h"
#include "takeover/Kontext.h"
#include "takeover/ResultSet.h"

namespace hw {

// Severities of the proposal's messages. Messages below kMeldungVerlauf are stored as task rows of
// the incident when the proposal is executed; the caller logs all of them.
inline constexpr std::uint8_t kMeldungFehler = 0;  // errors and shortfalls
inline constexpr std::uint8_t kMeldungHinweis = 4;
inline constexpr std::uint8_t kMeldungVerlauf = 9;  // trace of the steps

struct TMeldung {
  std::string Meldung;
  std::uint8_t Severity = kMeldungFehler;
};

struct TEinsatzmittelVorschlag {
  std::string Rufname;  // the unit's call sign
};

// The proposal record, copied by value when returned.
struct TQANVorschlag {
  std::string AAOGebiet;            // the incident's AAO area, or empty
  std::string ENR;                  // incident number; bound as ":enr" in every statement
  std::string Wachenfolge;          // the stations to ask for units, one per line, in order
  std::string AAOtime;              // the AAO time of the special AAO
  std::int32_t idAAO = -1;          // ID in "vorschlag", -1 when none fits
  std::int32_t iUnterbesetzt = -1;  // 1 understaffed, 2 normally staffed, -1 not determined
  std::int32_t iObjektID = -1;      // ID in "objekte", -1 when none
  bool bErweitert = false;
  bool bkeinAlarm = false;
  std::vector<TMeldung> Meldungen;                     // in the order they arose
  std::vector<TEinsatzmittelVorschlag> Einsatzmittel;  // units pre-assigned to the incident
  std::vector<std::string> Telegramme;                 // to send after execution
  std::int32_t iMeldungenAdded = 0;  // first message that execution stores as a task row
  TKoordinate Koordinate;            // the incident's position

  // Starts a clean record for incident `Einsatznummer`: texts empty, numbers -1, flags off,
  // lists empty, iMeldungenAdded 0, position missing.
  void Init(const std::string& Einsatznummer);
  // Appends the lines of `slTelegramme`, in order, to Telegramme.
  void AddTelegrammeStrings(const std::vector<std::string>& slTelegramme);
};

void AddMeldung(std::vector<TMeldung>& meldungen, std::uint8_t severity, std::string text);
// Formats with "%s"/"%d" (hw::Format) first; throws std::invalid_argument, adding nothing, when the
// arguments do not fit the format.
void AddMeldungFmt(std::vector<TMeldung>& meldungen, std::uint8_t severity, std::string_view format,
                   std::initializer_list<FormatArg> args);

// Days from Easter Sunday of the year of `heute` to the date of `heute` (Gregorian calendar): 0 on
// Easter Sunday, -2 on Good Friday, 1 on Easter Monday, 39 on Ascension Day. The time of day does
// not matter.
int DaysFromEaster(LocalDateTime heute);

// The integer of the leading decimal digits of `text`, after blanks and one sign ("12a" gives 12,
// " -3" gives -3); 0 without such digits. Values beyond 32 bits are clamped.
std::int32_t LeadingInteger(std::string_view text);

// One engine per incident: the caller creates it, sets its properties, makes one proposal, reads
// the result and drops the engine. Runs on the caller's thread with the context's connection,
// opens no transaction, and takes every time from the context's clock.
class TQANAlarmvorschlag {
 public:
  // `k` must outlive the engine. The properties start at 0 and off.
  explicit TQANAlarmvorschlag(TKontext& k) : k_(k) {}
  TQANAlarmvorschlag(const TQANAlarmvorschlag&) = delete;
  TQANAlarmvorschlag& operator=(const TQANAlarmvorschlag&) = delete;

  // The two unit statuses that count as assignable.
  std::int32_t S1Zuteilbar() const { return iS1Zuteilbar; }
  void SetS1Zuteilbar(std::int32_t value) { iS1Zuteilbar = value; }
  std::int32_t S2Zuteilbar() const { return iS2Zuteilbar; }
  void SetS2Zuteilbar(std::int32_t value) { iS2Zuteilbar = value; }
  // The understaffed period on working days, as times of day (exclusive at both ends).
  std::chrono::milliseconds TimeStartUnterbesetzt() const { return tStartUnterbesetzt; }
  void SetTimeStartUnterbesetzt(std::chrono::milliseconds value) { tStartUnterbesetzt = value; }
  std::chrono::milliseconds TimeEndeUnterbesetzt() const { return tEndeUnterbesetzt; }
  void SetTimeEndeUnterbesetzt(std::chrono::milliseconds value) { tEndeUnterbesetzt = value; }
  // Extended proposal: the area is also found by the incident's position in the area polygons.
  bool Erweitert() const { return bErweitert; }
  void SetErweitert(bool value) { bErweitert = value; }
  // Release the proposal's tasks without the alarm codes 07, 53 and 02.
  bool keinAlarm() const { return bkeinAlarm; }
  void SetKeinAlarm(bool value) { bkeinAlarm = value; }

  // Starts a new record for `Einsatznummer` and fills in the base data: area, station order,
  // AAO, understaffing and object (their errors become the message "Fehler beim Generieren der
  // Grunddaten: ..." and leave the fields not yet set at their initial values). Then lists the
  // units pre-assigned to the incident and in no incident yet. Returns a copy of the record.
  // Throws TDatabaseError when the units cannot be read.
  TQANVorschlag MakeAndReturnVorschlag(const std::string& Einsatznummer);

 private:
  static constexpr TExec kLesen{.Repeatable = true};

  void MakeGrunddaten(const std::string& Einsatznummer);
  void LoadKoordinate();
  // The trimmed names of the active areas whose box and polygon contain the record's position, in
  // the order the database returns them; a trace message per candidate and per hit. An unusable
  // polygon throws (std::runtime_error) and ends the lookup. In Vorschlag.Geo.cpp.
  std::vector<std::string> GetAAOGebiete();
  std::string GetAAOGebietStrasse();
  std::string GetWachenfolge();
  std::int32_t GetVorschlagID();
  std::int32_t GetObjektID();
  std::int32_t GetUnterbesetzt();
  bool IsFeiertag(LocalDateTime heute);
  void LoadVordisponierte();
  // Opens kopf + rest with ":enr"; when the record has an area, kopf + gebiet + rest with
  // ":aaogebiet" as well (the area lower-cased).
  std::unique_ptr<TResultSet> OpenNachGebiet(std::string_view kopf, std::string_view gebiet,
                                             std::string_view rest);

  TKontext& k_;
  TQANVorschlag recAktuellerEinsatz;
  std::int32_t iS1Zuteilbar = 0;
  std::int32_t iS2Zuteilbar = 0;
  std::chrono::milliseconds tStartUnterbesetzt{0};
  std::chrono::milliseconds tEndeUnterbesetzt{0};
  bool bErweitert = false;
  bool bkeinAlarm = false;
};

}  // namespace hw
