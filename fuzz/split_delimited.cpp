// Fuzzes SplitDelimited, which takes apart decoder lines, pager texts and the options of protocol
// field references. The first byte is the delimiter, the rest the text. The items must be those
// of a character-by-character reading of the list rules (fuzz/ListReference.h); without quotes the
// items joined by the delimiter are the text again, one more than it holds delimiters; and any
// items, each written as a quoted string, are read back as they were (written plainly, too, where
// no item holds the delimiter or starts with a quote).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/Check.h"
#include "fuzz/ListReference.h"
#include "takeover/QANDatenbank.h"

namespace {

using Items = std::vector<std::string>;

std::string Join(const Items& items, char delimiter, bool quoted) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += delimiter;
    if (!quoted) {
      text += items[i];
      continue;
    }
    text += '"';
    for (const char c : items[i]) c == '"' ? text += "\"\"" : text += c;
    text += '"';
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using hw::fuzz::Check;
  if (size == 0) return 0;
  const char delimiter = static_cast<char>(data[0]);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  const Items items = hw::SplitDelimited(text, delimiter);
  Check(items == hw::fuzz::ReferenceSplit(text, std::string_view(&delimiter, 1)));
  if (text.find('"') == std::string_view::npos) {
    Check(Join(items, delimiter, false) == text);
    const auto delimiters =
        static_cast<std::size_t>(std::count(text.begin(), text.end(), delimiter));
    Check(items.size() == (text.empty() ? 0 : delimiters + 1));
  }

  if (delimiter == '"') return 0;  // a quoted item could not hold its own delimiter
  Check(hw::SplitDelimited(Join(items, delimiter, true), delimiter) == items);
  const bool plain = std::none_of(items.begin(), items.end(), [&](const std::string& item) {
    return item.starts_with('"') || item.find(delimiter) != std::string::npos;
  });
  // One empty item written plainly is the empty text, which holds no item.
  if (plain && !(items.size() == 1 && items[0].empty()))
    Check(hw::SplitDelimited(Join(items, delimiter, false), delimiter) == items);
  return 0;
}
