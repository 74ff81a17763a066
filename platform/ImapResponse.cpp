/*
 * Reads IMAP response text word by word: each reader splits the text into lines and each line into
 * blank-separated words, then matches them against the form it looks for. A number is taken only
 * when the whole word is one. ParseSelect, ParseSearch and ParseSizes read untagged data lines,
 * while AlertText and Refusal look at status lines.
 */
#include "platform/ImapResponse.h"

#include <algorithm>
#include <charconv>

#include "platform/Text.h"
#include "platform/TextFile.h"

namespace hw {
namespace {

// The words of a line, split at blanks.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  while (start < line.size()) {
    // At the last word find gives npos, which is clamped to the line's end; runs of blanks yield
    // empty spans, which are dropped, so "*  3 EXISTS" gives three words.
    const std::size_t end = std::min(line.find(' ', start), line.size());
    if (end > start) words.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// `word` as a number when it is one and nothing else.
template <class T>
std::optional<T> Number(std::string_view word) {
  T value{};
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  // A word with trailing text such as "12]" or "512)" is refused, which is why callers strip
  // brackets before reading a number.
  if (ec != std::errc{} || end != word.data() + word.size() || word.empty()) return std::nullopt;
  return value;
}

bool IsStatus(std::string_view word) {
  for (const char* status : {"OK", "NO", "BAD", "BYE", "PREAUTH"}) {
    if (SameText(word, status)) return true;
  }
  return false;
}

}  // namespace

TImapSelected ParseSelect(std::string_view lines) {
  TImapSelected selected;
  for (const std::string& line : SplitLines(lines)) {
    const std::vector<std::string_view> w = Words(line);
    if (w.size() < 3 || w[0] != "*") continue;
    if (SameText(w[2], "EXISTS")) {
      if (const auto n = Number<std::size_t>(w[1])) selected.exists = *n;
    } else if (w.size() >= 4 && SameText(w[1], "OK") && SameText(w[2], "[UIDVALIDITY") &&
               w[3].ends_with(']')) {
      if (const auto v = Number<std::uint32_t>(w[3].substr(0, w[3].size() - 1)))
        selected.uidValidity = *v;
    }
  }
  return selected;
}

std::vector<std::uint32_t> ParseSearch(std::string_view lines) {
  std::vector<std::uint32_t> uids;
  for (const std::string& line : SplitLines(lines)) {
    const std::vector<std::string_view> w = Words(line);
    if (w.size() < 2 || w[0] != "*" || !SameText(w[1], "SEARCH")) continue;
    for (std::size_t i = 2; i < w.size(); ++i) {
      if (const auto uid = Number<std::uint32_t>(w[i])) uids.push_back(*uid);
    }
  }
  // Several SEARCH lines may arrive, so the UIDs are sorted and repeats dropped.
  std::sort(uids.begin(), uids.end());
  uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
  return uids;
}

std::map<std::uint32_t, std::size_t> ParseSizes(std::string_view lines) {
  std::map<std::uint32_t, std::size_t> sizes;
  for (const std::string& line : SplitLines(lines)) {
    const std::vector<std::string_view> w = Words(line);
    if (w.size() < 4 || w[0] != "*" || !SameText(w[2], "FETCH")) continue;
    std::optional<std::uint32_t> uid;
    std::optional<std::size_t> size;
    // Each pair of adjacent words is tried as name and value: "* 1 FETCH (UID 7 RFC822.SIZE 512)"
    // yields UID 7 and size 512 once the outer parentheses are stripped.
    for (std::size_t i = 3; i + 1 < w.size(); ++i) {
      std::string_view name = w[i];
      if (name.starts_with('(')) name.remove_prefix(1);
      std::string_view value = w[i + 1];
      if (value.ends_with(')')) value.remove_suffix(1);
      if (SameText(name, "UID")) uid = Number<std::uint32_t>(value);
      if (SameText(name, "RFC822.SIZE")) size = Number<std::size_t>(value);
    }
    if (uid && size) sizes[*uid] = *size;
  }
  return sizes;
}

std::optional<std::string> AlertText(std::string_view line) {
  while (line.ends_with('\n') || line.ends_with('\r')) line.remove_suffix(1);
  const std::size_t tagEnd = line.find(' ');
  // The first word is the tag ("*" or a command's tag) and must not be empty; the second must be a
  // status word.
  if (tagEnd == 0 || tagEnd == std::string_view::npos) return std::nullopt;
  const std::size_t statusEnd = line.find(' ', tagEnd + 1);
  if (statusEnd == std::string_view::npos ||
      !IsStatus(line.substr(tagEnd + 1, statusEnd - tagEnd - 1)))
    return std::nullopt;
  constexpr std::string_view kAlert = "[ALERT]";
  const std::string_view rest = line.substr(statusEnd + 1);
  if (!StartsText(kAlert, rest)) return std::nullopt;
  std::string_view text = rest.substr(kAlert.size());
  if (text.starts_with(' ')) text.remove_prefix(1);
  return std::string(text);
}

std::string Refusal(std::string_view lines) {
  const std::vector<std::string> all = SplitLines(lines);
  // Walks back from the last line. Continuation lines, one-word lines and untagged lines other
  // than BYE are skipped, and the first tagged line met decides.
  for (auto line = all.rbegin(); line != all.rend(); ++line) {
    const std::vector<std::string_view> w = Words(*line);
    if (w.size() < 2 || w[0] == "+") continue;
    if (w[0] == "*") {
      if (SameText(w[1], "BYE")) return *line;
      continue;
    }
    // The last tagged reply: a refusal, or an OK after which nothing was refused.
    return SameText(w[1], "NO") || SameText(w[1], "BAD") ? *line : std::string();
  }
  return {};
}

}  // namespace hw
