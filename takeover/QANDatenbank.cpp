// The database helpers of the takeover layer, on top of TDatabase and TResultSet.
#include "takeover/QANDatenbank.h"

#include <algorithm>
#include <stdexcept>

#include "platform/Text.h"

namespace hw {

std::unique_ptr<TResultSet> OpenQuery(TDatabase& db, std::string_view sql, const TParams& params,
                                      TExec exec) {
  TStatementResult result = db.Execute(sql, params, exec);
  // Code 0 because the server reported no error: the statement ran, but it was not one that
  // returns rows, an INSERT for example.
  if (!result.Rows) {
    throw TDatabaseError("The statement returned no result set [SQL: " + std::string(sql) + "]", 0);
  }
  return std::move(result.Rows);
}

std::unique_ptr<TResultSet> OpenQueryFmt(TDatabase& db, std::string_view format,
                                         std::initializer_list<FormatArg> args) {
  // The formatted text is run with no parameters and default execution options.
  return OpenQuery(db, Format(format, args));
}

std::uint64_t ExecStatement(TDatabase& db, std::string_view sql, const TParams& params,
                            TExec exec) {
  return db.Execute(sql, params, exec).AffectedRows;
}

std::string QuoteIdentifier(std::string_view name) {
  // For example a`b becomes `a``b`, so the name can never close the quoting early.
  return "`" + ReplaceAll(name, "`", "``") + "`";
}

std::string SqlKey(std::string_view key) {
  // Only ASCII digits count: "", "+1", " 1" and "1.0" are rejected, while leading zeros are kept,
  // so "007" comes back unchanged.
  const bool digits = !key.empty() && std::all_of(key.begin(), key.end(),
                                                  [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) throw std::invalid_argument("Keine gültige Nummer: '" + std::string(key) + "'");
  return std::string(key);
}

bool FieldIsNull(const TResultSet& rs, std::string_view column) {
  return rs.FieldByName(column).IsNull();
}

std::string FieldAsStringDef(const TResultSet& rs, std::string_view column, std::string_view def) {
  const TField& f = rs.FieldByName(column);
  return f.IsNull() ? std::string(def) : f.AsString();
}

std::int32_t FieldAsIntegerDef(const TResultSet& rs, std::string_view column, std::int32_t def) {
  const TField& f = rs.FieldByName(column);
  return f.IsNull() ? def : f.AsInteger();
}

double FieldAsFloatDef(const TResultSet& rs, std::string_view column, double def) {
  const TField& f = rs.FieldByName(column);
  return f.IsNull() ? def : f.AsFloat();
}

bool FieldAsBooleanDef(const TResultSet& rs, std::string_view column, bool def) {
  const TField& f = rs.FieldByName(column);
  // AsInteger rounds a fractional numeric value first, so 0.4 reads as false and 0.6 as true; a
  // value outside 32 bits throws instead of giving `def`.
  return f.IsNull() ? def : f.AsInteger() > 0;
}

std::string FieldAsChoice(const TResultSet& rs, std::string_view column, std::string_view ifTrue,
                          std::string_view ifFalse, bool def) {
  return std::string(FieldAsBooleanDef(rs, column, def) ? ifTrue : ifFalse);
}

std::string GetOption(TDatabase& db, std::string_view key, std::string_view def) {
  // The key is bound, not spliced into the text as a quoted literal: a backslash in a key would
  // otherwise escape the closing quote on MariaDB.
  const auto rs = OpenQuery(db, "SELECT WERT FROM OPTIONEN WHERE LOWER(NAME) LIKE :NAME",
                            TParams{{"NAME", LowerCase(key)}}, TExec{.Repeatable = true});
  // A result already at its end right after opening means no row matched.
  if (rs->Eof()) return std::string(def);
  // A NULL WERT reads as the empty text here, not as `def`.
  return rs->Field(0).AsString();
}

bool Unwettermodus(TDatabase& db) {
  const auto rs = OpenQuery(db, "SELECT WERT FROM OPTIONEN WHERE NAME = 'UNWETTERMODUS'", {},
                            TExec{.Repeatable = true});
  // Exact text comparison: " 1" or "true" counts as off.
  return !rs->Eof() && rs->Field(0).AsString() == "1";
}

void NotifyServer(const TKontext& k, const std::string& text) {
  // A context without a sink sends nothing.
  if (!k.SendTelegramm) return;
  try {
    k.SendTelegramm(text);
  } catch (...) {  // the link reports its own failures; the caller's work goes on
  }
}

void InsertMassnahme(TKontext& k, const std::string& einsatznummer, const std::string& eintrag,
                     const std::string& user) {
  // :USER appears twice in the text and both places take the one bound value, so the checksum
  // covers the same user that is stored.
  ExecStatement(
      k.Database,
      "INSERT INTO MASSNAHMEN (EINSATZNUMMER, ADD_USER, EINTRAG, CHECKSUM) VALUES "
      "(:ENR, :USER, :EINTRAG, SHA2(CONCAT(CURRENT_TIMESTAMP, :USER, :INFIX, :EINTRAG), 256))",
      TParams{{"ENR", einsatznummer},
              {"USER", user},
              {"EINTRAG", eintrag},
              {"INFIX", k.Secrets().ChecksumInfix}});
}

void AddMassnahme(TKontext& k, const std::string& einsatznummer, const std::string& eintrag,
                  const std::string& user) {
  // The lambda holds `k` by reference and is only called before this call returns.
  AddMassnahme(k, einsatznummer, eintrag, user,
               [&k](const std::string& text) { NotifyServer(k, text); });
}

void AddMassnahme(TKontext& k, const std::string& einsatznummer, const std::string& eintrag,
                  const std::string& user, const TTelegramSink& telegramm) {
  {
    // The block ends the status result before the INSERT runs.
    const auto status =
        OpenQuery(k.Database, "SELECT STATUS FROM EINSAETZE WHERE EINSATZNUMMER = :ENR",
                  TParams{{"ENR", einsatznummer}}, TExec{.Repeatable = true});
    // Case-sensitive exact match; an unknown incident number (no row) is still written to.
    if (!status->Eof() && status->Field(0).AsString() == "Geschlossen") return;
  }
  InsertMassnahme(k, einsatznummer, eintrag, user);
  // Reached only when the INSERT did not throw.
  telegramm("EINSATZ|MASSN|" + einsatznummer);
}

std::vector<std::string> SplitDelimited(std::string_view text, char delimiter) {
  std::vector<std::string> items;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    std::string item;
    // Quoted item: the quotes are dropped, and a missing closing quote takes the rest of the text.
    if (text[i] == '"') {
      for (++i; i < n; ++i) {
        if (text[i] == '"') {
          // A doubled quote inside adds one quote and skips the second.
          if (i + 1 < n && text[i + 1] == '"') {
            item += '"';
            ++i;
          } else {
            // Step past the closing quote; any characters up to the next delimiter are read as a
            // separate item in the next round.
            ++i;
            break;
          }
        } else {
          item += text[i];
        }
      }
    } else {
      // find gives npos when no delimiter follows, which min turns into the end of the text.
      const std::size_t end = std::min(text.find(delimiter, i), n);
      item.assign(text.substr(i, end - i));
      i = end;
    }
    items.push_back(std::move(item));
    // Example with ',': a,"b""c"x, gives a, b"c, x and an empty last item, and ",," gives three
    // empty items.
    if (i < n && text[i] == delimiter) {
      ++i;
      if (i == n) items.emplace_back();
    }
  }
  return items;
}

}  // namespace hw
