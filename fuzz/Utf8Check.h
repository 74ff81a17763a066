// Well-formed UTF-8 by the table of RFC 3629, written independently of the decoder under test.
#pragma once

#include <string_view>

namespace hw::fuzz {

inline bool IsWellFormedUtf8(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto in = [](unsigned char c, unsigned char lo, unsigned char hi) {
    return c >= lo && c <= hi;
  };
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = b(i);
    std::size_t n;
    // The second byte's range is narrowed for E0 and F0 to refuse overlong forms, for ED to refuse
    // surrogates, and for F4 to stay at or below U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (c <= 0x7F) {
      ++i;
      continue;
    } else if (in(c, 0xC2, 0xDF)) {
      n = 2;
    } else if (c == 0xE0) {
      n = 3, lo = 0xA0;
    } else if (in(c, 0xE1, 0xEC) || in(c, 0xEE, 0xEF)) {
      n = 3;
    } else if (c == 0xED) {
      n = 3, hi = 0x9F;
    } else if (c == 0xF0) {
      n = 4, lo = 0x90;
    } else if (in(c, 0xF1, 0xF3)) {
      n = 4;
    } else if (c == 0xF4) {
      n = 4, hi = 0x8F;
    } else {
      // Continuation bytes 80..BF, C0, C1 and F5..FF never start a sequence.
      return false;
    }
    // The length test comes first, so b(i + 1) never reads past the end: a lone C3 at the end
    // fails here.
    if (s.size() - i < n || !in(b(i + 1), lo, hi)) return false;
    for (std::size_t k = 2; k < n; ++k)
      if (!in(b(i + k), 0x80, 0xBF)) return false;
    i += n;
  }
  return true;
}

}  // namespace hw::fuzz
