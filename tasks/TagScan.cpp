// The marker scan of the protocol templates.
#include "tasks/TagScan.h"

#include <map>

namespace hw {
namespace {

constexpr std::string_view kOpen = "<%";
constexpr std::string_view kClose = "%>";

}  // namespace

std::string FillTags(std::string_view text, const TTagValue& valueOf, const TInsertValue& insert) {
  std::string out;
  out.reserve(text.size());
  // Caches each distinct span's value; std::less<> lets a string_view be looked up without
  // building a string.
  std::map<std::string, std::string, std::less<>> values;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t open = text.find(kOpen, pos);
    const std::size_t firstClose = text.find(kClose, pos);
    // A closing marker before the next opening one stops the whole scan, so "a%> <%X%>" is copied
    // as it stands.
    if (open == std::string_view::npos || firstClose == std::string_view::npos ||
        firstClose < open) {
      break;
    }
    // The close is searched after the opening marker, so "<%>" is no span and ends the scan.
    const std::size_t close = text.find(kClose, open + kOpen.size());
    if (close == std::string_view::npos) break;
    const std::size_t end = close + kClose.size();
    const std::string_view span = text.substr(open, end - open);
    auto known = values.find(span);
    if (known == values.end()) known = values.emplace(span, valueOf(span)).first;
    out.append(text.substr(pos, open - pos));
    // `insert` sees everything written so far, so it can choose how to write the value by its
    // context.
    insert(out, known->second);
    pos = end;
  }
  out.append(text.substr(pos));
  return out;
}

std::string FillTags(std::string_view text, const TTagValue& valueOf) {
  return FillTags(text, valueOf,
                  [](std::string& out, std::string_view value) { out.append(value); });
}

}  // namespace hw
