// Trimming, ASCII case folding, plain replacement and character counts on UTF-8 strings.
#include "platform/Text.h"

#include <algorithm>

namespace hw {
namespace {

// Casting to unsigned keeps bytes from 0x80 up, the UTF-8 lead and continuation bytes, from
// reading as negative and being trimmed.
bool IsTrimmed(char c) {
  return static_cast<unsigned char>(c) <= 32;
}
char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The first occurrence of `needle` in `s` at or after `start`, or npos.
std::size_t Find(std::string_view s, std::string_view needle, std::size_t start, bool ignoreCase) {
  if (!ignoreCase) return s.find(needle, start);
  const auto it =
      std::search(s.begin() + static_cast<std::ptrdiff_t>(start), s.end(), needle.begin(),
                  needle.end(), [](char x, char y) { return Lower(x) == Lower(y); });
  // An empty needle yields `start`, even when `start` equals the size and std::search returned the
  // end.
  return it == s.end() && !needle.empty() ? std::string_view::npos
                                          : static_cast<std::size_t>(it - s.begin());
}

std::string Replace(std::string_view s, std::string_view from, std::string_view to, bool all,
                    bool ignoreCase = false) {
  if (from.empty()) return std::string(s);
  std::string out;
  out.reserve(s.size());
  // Each search resumes after the previous match, so the inserted `to` is never rescanned:
  // all-replacing "a" by "aa" in "aaa" gives "aaaaaa", not an endless loop.
  std::size_t start = 0;
  for (std::size_t pos = Find(s, from, 0, ignoreCase); pos != std::string_view::npos;
       pos = Find(s, from, start, ignoreCase)) {
    out.append(s.substr(start, pos - start)).append(to);
    start = pos + from.size();
    if (!all) break;
  }
  // Appends the tail after the last match, or the whole input when nothing matched.
  out.append(s.substr(start));
  return out;
}

}  // namespace

std::string TrimLeft(std::string_view s) {
  const auto first = std::find_if_not(s.begin(), s.end(), IsTrimmed);
  return std::string(first, s.end());
}

std::string TrimRight(std::string_view s) {
  const auto last = std::find_if_not(s.rbegin(), s.rend(), IsTrimmed);
  // base() of the reverse iterator points just past the last kept character; when every byte is
  // trimmed it is rend, so the result is empty.
  return std::string(s.begin(), last.base());
}

std::string Trim(std::string_view s) {
  return TrimLeft(TrimRight(s));
}

std::string LowerCase(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), Lower);
  return out;
}

std::string UpperCase(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), Upper);
  return out;
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

bool StartsText(std::string_view prefix, std::string_view s) {
  // The size check comes first because substr would silently shorten a prefix longer than `s`.
  return s.size() >= prefix.size() && SameText(prefix, s.substr(0, prefix.size()));
}

std::size_t PosText(std::string_view needle, std::string_view s) {
  return Find(s, needle, 0, true);
}

bool ContainsText(std::string_view s, std::string_view needle) {
  return PosText(needle, s) != std::string_view::npos;
}

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  return Replace(s, from, to, true);
}

std::string ReplaceFirst(std::string_view s, std::string_view from, std::string_view to) {
  return Replace(s, from, to, false);
}

std::string ReplaceAllText(std::string_view s, std::string_view from, std::string_view to) {
  return Replace(s, from, to, true, true);
}

std::size_t CharacterCount(std::string_view text) {
  // Only lead and ASCII bytes are counted: "é" (0xC3 0xA9) counts as one.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !IsContinuationByte(c); }));
}

std::string FirstCharacters(std::string_view text, std::size_t n) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The cut falls on the byte that starts character n+1. For "aéb" and n = 2: 'a' and 0xC3 are
    // counted, 0xA9 is skipped, and 'b' at index 3 meets seen == 2, so the result is "aé". With n
    // = 0 a non-empty text gives "".
    if (!IsContinuationByte(text[i]) && seen++ == n) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

}  // namespace hw
