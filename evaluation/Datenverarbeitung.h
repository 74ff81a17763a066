// Text operations of the alarm evaluation: the replacement rules of replace.txt, regular-expression
// replacement and matching with the rule files' options, the conversion of an extracted value into
// an assignment for one column, and the removal of HTML markup from mail bodies. None of them
// logs; errors reach the caller as exceptions.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "evaluation/Feldliste.h"
#include "platform/Clock.h"
#include "takeover/ResultSet.h"

namespace hw {

// Applies replacement rules, each to the result of the one before:
//   OLD:=NEW                every occurrence of OLD becomes NEW
//   ~1OLD:=NEW              only the first occurrence
//   regex:PATTERN:=REPL     every match of PATTERN ("regex:" in any letter case; see TRegex for
//                           the options and the replacement syntax)
// In a rule, "#13" stands for CR and "#10" for LF. OLD and PATTERN end at the first ":=", NEW and
// REPL are the rest of the line; nothing is trimmed. A rule without ":=" (after "regex:" for the
// regex form) or with an empty OLD changes nothing. Plain replacements never rescan inserted text.
// Throws TRegexError for an invalid pattern or a pattern that exceeds the match limits; the whole
// call fails then.
std::string ApplyReplacements(std::string_view text, const std::vector<std::string>& rules);

// The same, then saves the result as a copy:
// <programFolder>/old/replaced<dd_mm_yy_hh_nn_ss_zzz>.txt (time from `clock`), Windows-1252 with CR
// LF, creating the folder when missing; a name taken already gets "_1", "_2", ... before ".txt".
// The copy is not flushed to disk (WriteNewAnsiTextFile). A failure to write it is an error of
// the whole call.
std::string ApplyReplacements(std::string_view text, const std::vector<std::string>& rules,
                              const std::filesystem::path& programFolder, const TClock& clock);

// Loads the rules from `ruleFile` (byte-order mark, otherwise Windows-1252; a missing file is an
// error) and applies them with the saved copy.
std::string ReplaceFromFile(std::string_view text, const std::filesystem::path& ruleFile,
                            const std::filesystem::path& programFolder, const TClock& clock);

// `text` with every match of `pattern` replaced (TRegex::ReplaceAll on the cached pattern).
std::string RegexReplace(std::string_view text, std::string_view pattern,
                         std::string_view replacement);

// True when `pattern` matches a non-empty part of `text`.
bool RegexMatches(std::string_view text, std::string_view pattern);

// The assignment of one extracted value to `column` (name as the metadata gives it):
//  1. CR and LF are removed;
//  2. a date column gets the value read as a German date with optional time (a missing year is
//     the current year of `clock`) written as "yyyy-mm-dd", a date-time column likewise as
//     "yyyy-mm-dd  hh:nn:ss" (two blanks); a value that is no valid date gives NULL; a double
//     column gets its first "," replaced by ".";
//  3. narrow CHAR and VARCHAR and wide VARCHAR values are cut to the declared length in
//     characters (wide CHAR and TEXT are not cut);
//  4. the empty value gives NULL, "WAHR" and "FALSCH" in any letter case give TRUE and FALSE,
//     anything else the text.
// Never fails.
TZuweisung MakeAssignment(std::string_view value, const TColumn& column, const TClock& clock);

// The text without HTML markup: everything from "<" to the next ">" is dropped, a lone ">" too;
// outside markup a blank or tab is dropped when the next input character is a blank, tab, CR, LF
// or "<" (never the last character); then &quot; &apos; &gt; &lt; &amp; are decoded once, in this
// order. Any input gives a result.
std::string RemoveHtmlTags(std::string_view text);

}  // namespace hw
