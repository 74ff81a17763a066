// Small text helpers on UTF-8 strings. Case-insensitive operations fold only the ASCII letters.
#pragma once

#include <string>
#include <string_view>

namespace hw {

// Removes the characters with codes 0 to 32 at both ends (or only the left or right end).
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

std::string LowerCase(std::string_view s);  // ASCII letters only
std::string UpperCase(std::string_view s);  // ASCII letters only
bool SameText(std::string_view a, std::string_view b);
bool StartsText(std::string_view prefix, std::string_view s);
// Position of the first occurrence of `needle` in `s` ignoring ASCII case, or npos.
std::size_t PosText(std::string_view needle, std::string_view s);
bool ContainsText(std::string_view s, std::string_view needle);

// Replaces every occurrence (left to right, inserted text is never rescanned). An empty `from`
// changes nothing.
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);
std::string ReplaceFirst(std::string_view s, std::string_view from, std::string_view to);
// As ReplaceAll, but `from` is found without regard to ASCII letter case.
std::string ReplaceAllText(std::string_view s, std::string_view from, std::string_view to);

// Characters of a UTF-8 text: every byte that is not a continuation byte starts one (so a stray
// continuation byte counts as part of the character before it).
std::size_t CharacterCount(std::string_view text);
// The first `n` characters of a UTF-8 text, counted as CharacterCount does; the whole text when it
// is shorter.
std::string FirstCharacters(std::string_view text, std::size_t n);

}  // namespace hw
