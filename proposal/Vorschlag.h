// The dispatch proposal for one new incident: which AAO area the incident lies in, which station
// order and which AAO (alarm and dispatch order) of the dispatch database fit it, whether the
// service runs understaffed now, the incident's object; the units pre-assigned to it
// (EINSATZMITTEL.VORDISPONIERT = the incident number) and the tasks it starts with; and the
// execution that commits the units and starts the tasks. Everything the engine notices on the way
// becomes a message of the proposal record instead of an exception, so that one faulty step never
// stops the others.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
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
  std::vector<TEinsatzmittelVorschlag> Einsatzmittel;  // pre-assigned units, by call sign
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

// Whether the list of AAO times `zeiten` (the ZEITEN of a special AAO) names `aaoZeit`: as a
// whole word, not inside a longer name ("Tag" is named in "Tag,Nacht" and "Nacht; Tag", not in
// "Feiertag" or "Tagdienst"), ASCII letters compared without regard to case. Every byte that is
// not an ASCII letter or digit separates, except those of non-ASCII characters, which belong to
// the word. An empty `aaoZeit` is named nowhere.
bool NenntAAOZeit(std::string_view zeiten, std::string_view aaoZeit);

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
  // Extended proposal: the area is also found by the incident's position in the area polygons,
  // an unavailable named unit is replaced by a substitute, and the special AAOs apply.
  bool Erweitert() const { return bErweitert; }
  void SetErweitert(bool value) { bErweitert = value; }
  // Release the proposal's tasks without the alarm codes 07, 53 and 02.
  bool keinAlarm() const { return bkeinAlarm; }
  void SetKeinAlarm(bool value) { bkeinAlarm = value; }

  // Starts a new record for `Einsatznummer` and fills in the base data: area, station order,
  // AAO, understaffing and object (their errors become the message "Fehler beim Generieren der
  // Grunddaten: ..." and leave the fields not yet set at their initial values). Then pre-assigns
  // units by the keyword's vehicle types and by the AAO, adds the object's and the AAO's tasks,
  // and, for an extended proposal, applies the special AAOs of the current AAO time: the marks in
  // EINSATZMITTEL.VORDISPONIERT and the task rows are written at once. Lists the units
  // pre-assigned to the incident and in no incident yet, and returns a copy of the record. Every
  // step records its errors and shortfalls as messages; only the units' list throws
  // (TDatabaseError).
  TQANVorschlag MakeAndReturnVorschlag(const std::string& Einsatznummer);
  // MakeAndReturnVorschlag, then ExcuteVorschlag on the engine's record; returns a copy of the
  // record after the execution. Throws as MakeAndReturnVorschlag.
  TQANVorschlag MakeAndExecVorschlag(const std::string& Einsatznummer);
  // Carries out the proposal `Vorschlag` (ENR, idAAO, bkeinAlarm, the messages from
  // iMeldungenAdded on): adds the pre-assigned units' tasks, commits the units to the incident
  // (one em_einsaetze row each, in the order of the AAO's elements), puts the units' radio
  // terminal numbers into the open tasks, releases the alarm tasks (without the alarm codes 07,
  // 53 and 02 when bkeinAlarm is set), carries out the internal tasks with a task runner, closing
  // each as soon as it has run, and stores the messages below severity 9 as task rows (ANST_ID
  // -20). Appends its own errors to the messages and the runner's telegrams to Telegramme; throws
  // nothing.
  void ExcuteVorschlag(TQANVorschlag& Vorschlag);
  // Base data for `Einsatznummer`, then one more unit of vehicle type `Typ` (a LIKE pattern)
  // along the station order, whatever the incident has already; lists the pre-assigned units and
  // executes the proposal. Returns a copy of the record. Throws as MakeAndReturnVorschlag.
  TQANVorschlag DispoEMTyp(const std::string& Einsatznummer, const std::string& Typ);

 private:
  static constexpr TExec kLesen{.Repeatable = true};

  // Runs one step of the proposal: an exception from `schritt` becomes the message `fehlertext`
  // followed by its text (severity 0), and ends only this step.
  static void Schritt(std::vector<TMeldung>& meldungen, std::string_view fehlertext,
                      const std::function<void()>& schritt);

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
  // Opens kopf + rest with ":enr" and `params`; when the record has an area, kopf + gebiet + rest
  // with ":aaogebiet" as well (the area lower-cased).
  std::unique_ptr<TResultSet> OpenNachGebiet(std::string_view kopf, std::string_view gebiet,
                                             std::string_view rest, TParams params = {});

  // Pre-assignment (Vorschlag.Einsatzmittel.cpp). Each step turns its errors into a message.
  //
  // Units of the keyword's vehicle types along the station order, then the AAO's named units,
  // each replaced by a substitute when it is not available.
  void AddEinsatzmittelVorschlag();
  // Pre-assigns up to `Soll` free units (statuses 1 and 2) of type `Typ`, station by station in
  // the order of Wachenfolge and by ZEITSTEMPEL within a station; with `zaehlen`, the units of the
  // type already in the incident count. Shortfalls become messages.
  void AddEMTyp(const std::string& Typ, std::int32_t Soll, bool zaehlen);
  // Pre-assigns the first free substitute (by pos) of the unit `Rufname`, or says that the unit is
  // not available (at once, without a substitute, unless the proposal is extended).
  void AddVertretung(const std::string& Rufname);
  // Pre-assigns the units named by the elements that `auswahl` selects ("SELECT V.rufname FROM"
  // the elements V joined with einsatzmittel EM "WHERE" the condition on V, with the parameters
  // of `params`) that are free and assignable, in the order of the elements' ID; a unit that
  // another program takes before it is marked is skipped.
  void VordisponiereRufnamen(std::string_view auswahl, TParams params);
  // Calls AddVertretung for every unit that `pruefung` (a query with :enr and the parameters of
  // `params`) names.
  void ErsetzeRufnamen(std::string_view pruefung, TParams params);

  // Tasks (Vorschlag.Aufgaben.cpp): the object's tasks and the AAO's manual and catalogue tasks;
  // the special AAO's catalogue and manual tasks. A task the incident has already (open or done)
  // is not added again.
  void AddAufgaben();
  void AddSonderAAOAufgaben(std::int32_t aaoId);

  // Special AAO (Vorschlag.SonderAAO.cpp): the AAO time (the setting AAOTIME, or with "Normal"
  // the AAO_ZEITEN row of the clock's weekday and time of day), then the main and the additional
  // special AAOs of place, area and keyword that name it.
  void CheckSonderAAO();
  // Units by call sign, vehicle types and tasks of the special AAO `aaoId`; nothing when < 0.
  void AddAAOElemente(std::int32_t aaoId);
  // WERT of the first optionen row whose lower-cased name is LIKE the lower-cased key; `def` when
  // there is none or its WERT is NULL.
  std::string GetOptionWert(std::string_view key, std::string_view def);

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
