// The rule step of the alarm evaluation: the tag rules of tags.txt, the positional pager rules of
// pocsag_tags.txt and the fixed-text rules of festtexte.txt and pocsag_festtexte.txt, each a pure
// function of the text and the rule lines. Nothing here logs or touches the database; errors
// reach the caller as exceptions, and any of them fails the caller's whole rule step.
//
// Rule lines are split at their first ":=" (the leftmost occurrence); nothing is trimmed, and
// every comparison is case-sensitive unless said otherwise.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "evaluation/Feldliste.h"
#include "evaluation/Spalten.h"
#include "platform/Clock.h"

namespace hw {

// The tag part of `text`: for each line (CR LF, CR or LF) and, within it, for each rule
// TAG:=COLUMN in order, a line that begins with exactly TAG (not empty) gives one assignment:
// MakeAssignment of the rest of the line, trimmed of the characters 0 to 32, to COLUMN. A rule
// without ":=" never matches. Throws std::runtime_error when a matching rule names a column that
// `spalten` lacks (letter case does not matter); a rule that never matches does no harm.
std::vector<TZuweisungszeile> EvaluateTags(std::string_view text,
                                           const std::vector<std::string>& regeln,
                                           const TSpalten& spalten, const TClock& clock);

// The tag part of a pager text: the text is split at the first character of `trennzeichen`
// (SplitDelimited, quotes included), and rule line i (from 0), when it is not empty, names the
// column of item i, which is trimmed and converted as above. Items without a rule line and rule
// lines without an item are ignored. Throws std::runtime_error when `trennzeichen` is empty or a
// used rule line names an unknown column.
std::vector<TZuweisungszeile> EvaluatePocsagTags(std::string_view text,
                                                 const std::vector<std::string>& regeln,
                                                 std::string_view trennzeichen,
                                                 const TSpalten& spalten, const TClock& clock);

// The fixed part of `text`: for each line and, within it, for each rule in order, two tests that
// each append the rule's fragment (everything after its first ":="):
//  - KEY:=FRAGMENT when KEY (not empty) occurs anywhere in the line;
//  - "regex:PATTERN:=FRAGMENT" ("regex:" in any letter case; PATTERN ends at the first ":=" after
//    the prefix) when PATTERN matches a non-empty part of the line (RegexMatches).
// A rule adds its fragment once per test and line that match. Throws TRegexError for an invalid
// pattern or one that exceeds the match limits; patterns are compiled when first needed.
std::vector<std::string> EvaluateFesttexte(std::string_view text,
                                           const std::vector<std::string>& regeln);

// The same with the rules read from a file (byte-order mark, otherwise Windows-1252). Throw
// std::runtime_error naming the file when it is missing or unreadable.
std::vector<TZuweisungszeile> EvaluateTagsFromFile(std::string_view text,
                                                   const std::filesystem::path& regeldatei,
                                                   const TSpalten& spalten, const TClock& clock);
std::vector<TZuweisungszeile> EvaluatePocsagTagsFromFile(std::string_view text,
                                                         const std::filesystem::path& regeldatei,
                                                         std::string_view trennzeichen,
                                                         const TSpalten& spalten,
                                                         const TClock& clock);
std::vector<std::string> EvaluateFesttexteFromFile(std::string_view text,
                                                   const std::filesystem::path& regeldatei);

}  // namespace hw
