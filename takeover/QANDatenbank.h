// The small helpers through which the service reaches the dispatch database: open a query, run a
// statement, read a column of the current row with a fallback for NULL, read a setting from
// OPTIONEN, write a journal entry, hand a telegram to the central-server link, split a delimited
// text. They keep no state, log nothing and do not reconnect themselves: errors reach the caller
// as exceptions (TDatabaseError for the server's, std::runtime_error for a value that does not
// convert or an unknown column).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Format.h"
#include "takeover/Database.h"
#include "takeover/Kontext.h"
#include "takeover/Params.h"
#include "takeover/ResultSet.h"

namespace hw {

// Runs a query and returns its result positioned on the first row. Throws TDatabaseError when
// the statement fails or returns no result set. `exec` as for TDatabase::Execute.
std::unique_ptr<TResultSet> OpenQuery(TDatabase& db, std::string_view sql,
                                      const TParams& params = {}, TExec exec = {});
// Formats `format` with "%s"/"%d" arguments (hw::Format), then as OpenQuery. The arguments become
// part of the SQL text: only for values of the dispatch system's own data, never for outside input.
std::unique_ptr<TResultSet> OpenQueryFmt(TDatabase& db, std::string_view format,
                                         std::initializer_list<FormatArg> args);
// Runs a statement and returns the rows it affected (matched, for UPDATE). `exec` as for
// TDatabase::Execute.
std::uint64_t ExecStatement(TDatabase& db, std::string_view sql, const TParams& params = {},
                            TExec exec = {});

// `name` as an SQL identifier: in backquotes, each backquote inside doubled, so that a name from
// a settings or rule file can only ever name a column. Whether the column exists is the caller's
// check (TSpalten for EINSAETZE).
std::string QuoteIdentifier(std::string_view name);
// A key (incident number, record id) that is written into a statement text: returned unchanged
// when it is a non-empty run of the digits 0 to 9, so that nothing but a number reaches the SQL.
// Throws std::invalid_argument naming the text otherwise.
std::string SqlKey(std::string_view key);

// Column readers on the current row, the column given by name (unknown: std::runtime_error
// naming it). At the end of the result every column reads as NULL.
bool FieldIsNull(const TResultSet& rs, std::string_view column);
std::string FieldAsStringDef(const TResultSet& rs, std::string_view column, std::string_view def);
std::int32_t FieldAsIntegerDef(const TResultSet& rs, std::string_view column, std::int32_t def);
double FieldAsFloatDef(const TResultSet& rs, std::string_view column, double def);
// The value read as integer and formatted with a number pattern ("#,##0"), or `def` when NULL.
std::string FieldAsIntegerFmt(const TResultSet& rs, std::string_view column,
                              std::string_view pattern, std::string_view def);
// The value read as date-time and formatted with a date-time pattern, or `def` when NULL.
std::string FieldAsDateTimeFmt(const TResultSet& rs, std::string_view column,
                               std::string_view pattern, std::string_view def);
// True when the value read as integer is greater than 0 (so -1 is false); `def` when NULL.
bool FieldAsBooleanDef(const TResultSet& rs, std::string_view column, bool def);
// `ifTrue` or `ifFalse`, chosen by FieldAsBooleanDef with `def`.
std::string FieldAsChoice(const TResultSet& rs, std::string_view column, std::string_view ifTrue,
                          std::string_view ifFalse, bool def);

// WERT of the first OPTIONEN row whose lower-cased NAME is LIKE the lower-cased key ("_" and "%"
// in the key are wildcards); NULL gives the empty text; `def` only when no row matches. A
// repeatable read.
std::string GetOption(TDatabase& db, std::string_view key, std::string_view def);

// Whether storm mode is on: WERT of the first OPTIONEN row named exactly UNWETTERMODUS is "1"; no
// row counts as off. A repeatable read, done afresh at every call, so that a switch between two
// steps of one alarm takes effect at the next step.
bool Unwettermodus(TDatabase& db);

// Hands `text` unchanged to the central-server link. Never throws: a failed send is the link's
// business.
void NotifyServer(const TKontext& k, const std::string& text);

// Inserts one journal entry into MASSNAHMEN, whatever the incident's status, and sends nothing.
// CHECKSUM is computed by the server in the same statement:
// SHA2(CONCAT(CURRENT_TIMESTAMP, user, infix, entry), 256), the infix taken from the key file. A
// database error, or a key file that cannot be read, reaches the caller.
void InsertMassnahme(TKontext& k, const std::string& einsatznummer, const std::string& eintrag,
                     const std::string& user);

// Writes one journal entry (InsertMassnahme) unless the incident's STATUS is "Geschlossen", then
// sends "EINSATZ|MASSN|" + number. Nothing is written or sent for a closed incident; after an
// error nothing is sent.
void AddMassnahme(TKontext& k, const std::string& einsatznummer, const std::string& eintrag,
                  const std::string& user);
// The same, with the telegram handed to `telegramm` instead of the central-server link.
void AddMassnahme(TKontext& k, const std::string& einsatznummer, const std::string& eintrag,
                  const std::string& user, const TTelegramSink& telegramm);

// Splits at every `delimiter`; nothing is trimmed. An item starting with '"' is a quoted string
// ("" inside stands for one quote); characters after its closing quote form an item of their own.
// An empty text gives no items; a delimiter at the end gives an empty last item.
std::vector<std::string> SplitDelimited(std::string_view text, char delimiter);

}  // namespace hw
