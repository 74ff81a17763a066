// The list rules of SplitDelimited read one character at a time, written independently of it: a
// quoted item ends at a single quote (two stand for one), and what follows it up to the next
// delimiter is an item of its own. The delimiter may be several bytes long here, as the pager
// rules' separator character is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hw::fuzz {

inline std::vector<std::string> ReferenceSplit(std::string_view text, std::string_view delimiter) {
  enum class State { ItemStart, Plain, Quoted, AfterQuote } state = State::ItemStart;
  std::vector<std::string> items;
  std::string item;
  const auto finish = [&] {
    items.push_back(item);
    item.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A delimiter where one may stand ends the item; its further bytes are skipped.
    const auto delimiterHere = [&] {
      if (!text.substr(i).starts_with(delimiter)) return false;
      i += delimiter.size() - 1;
      return true;
    };
    switch (state) {
      case State::AfterQuote:
        if (c == '"') {  // a doubled quote inside the quoted item
          item += c;
          state = State::Quoted;
        } else if (delimiterHere()) {
          finish();
          state = State::ItemStart;
        } else {
          finish();
          item += c;
          state = State::Plain;
        }
        break;
      case State::ItemStart:
        if (c == '"') {
          state = State::Quoted;
        } else if (delimiterHere()) {
          finish();
        } else {
          item += c;
          state = State::Plain;
        }
        break;
      case State::Plain:
        if (delimiterHere()) {
          finish();
          state = State::ItemStart;
        } else {
          item += c;
        }
        break;
      case State::Quoted:
        if (c == '"') {
          state = State::AfterQuote;
        } else {
          item += c;
        }
        break;
    }
  }
  // Back at the start of an item after a delimiter at the end: the last item is the empty one.
  if (!text.empty()) finish();
  return items;
}

}  // namespace hw::fuzz
