// Fuzzes the readers of IMAP response lines, which take whatever a server sends:
// - any bytes are read by every reader without a crash;
// - a response written from chosen parts reads back as written: SEARCH lines give their UIDs
//   ascending without repeats, FETCH lines the size of each UID (the last line of a UID wins),
//   "* n EXISTS" and "* OK [UIDVALIDITY v]" the last n and v, an [ALERT] status line its text,
//   and the closing tagged reply is the refusal exactly when it is NO or BAD. Noise lines between
//   them name none of the keywords those responses are recognised by.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/Check.h"
#include "platform/ImapResponse.h"
#include "platform/Text.h"
#include "platform/TextFile.h"

namespace {

using hw::fuzz::Check;

// Feeds `lines` to every reader; only a crash fails.
void ReadAnything(std::string_view lines) {
  static_cast<void>(hw::ParseSelect(lines));
  static_cast<void>(hw::ParseSizes(lines));
  static_cast<void>(hw::ParseSearch(lines));
  static_cast<void>(hw::Refusal(lines));
  for (const std::string& line : hw::SplitLines(lines)) static_cast<void>(hw::AlertText(line));
}

// A keyword as a server may spell it: upper or lower case.
std::string Keyword(FuzzedDataProvider& in, std::string_view word) {
  return in.ConsumeBool() ? hw::LowerCase(word) : std::string(word);
}

// Text that stays within one line.
std::string LineText(FuzzedDataProvider& in) {
  std::string text = in.ConsumeRandomLengthString(40);
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
  return text;
}

// One or more blanks between words, as the readers allow.
std::string Gap(FuzzedDataProvider& in) {
  return in.ConsumeBool() ? " " : "  ";
}

// A number, sometimes with leading zeros.
std::string Written(FuzzedDataProvider& in, std::uint64_t n) {
  return (in.ConsumeBool() ? "" : "00") + std::to_string(n);
}

// A line that no reader may take for one of the responses written here.
std::optional<std::string> Noise(FuzzedDataProvider& in) {
  constexpr std::array<std::string_view, 3> kStarts{"* ", "+ ", "A0 "};
  const std::string text = LineText(in);
  for (const std::string_view k : {"SEARCH", "EXISTS", "FETCH", "UIDVALIDITY"})
    if (hw::PosText(k, text) != std::string::npos) return std::nullopt;
  return std::string(kStarts[in.ConsumeIntegralInRange<std::size_t>(0, kStarts.size() - 1)]) + text;
}

struct TExpected {
  std::vector<std::uint32_t> uids;
  std::map<std::uint32_t, std::size_t> sizes;
  hw::TImapSelected selected;
  std::vector<std::pair<std::string, std::string>> alerts;  // line, text
};

// Appends one response line chosen by the input to `lines`, and what it tells to `expected`.
void WriteLine(FuzzedDataProvider& in, std::string& lines, TExpected& expected) {
  std::string line = "*" + Gap(in);
  switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0: {
      line += Keyword(in, "SEARCH");
      const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(0, 8);
      for (std::size_t i = 0; i < count; ++i) {
        const auto uid = in.ConsumeIntegral<std::uint32_t>();
        line += Gap(in) + Written(in, uid);
        expected.uids.push_back(uid);
      }
      break;
    }
    case 1: {
      const auto uid = in.ConsumeIntegral<std::uint32_t>();
      const auto size = in.ConsumeIntegral<std::size_t>();
      const std::string uidItem = Keyword(in, "UID") + Gap(in) + Written(in, uid);
      const std::string sizeItem = Keyword(in, "RFC822.SIZE") + Gap(in) + Written(in, size);
      const std::string flags = in.ConsumeBool() ? "FLAGS (\\Seen)" + Gap(in) : "";
      line += std::to_string(in.ConsumeIntegral<std::uint16_t>()) + Gap(in) + Keyword(in, "FETCH") +
              Gap(in) + "(" + flags +
              (in.ConsumeBool() ? uidItem + Gap(in) + sizeItem : sizeItem + Gap(in) + uidItem) +
              ")";
      expected.sizes[uid] = size;
      break;
    }
    case 2: {
      const auto n = in.ConsumeIntegral<std::size_t>();
      line += Written(in, n) + Gap(in) + Keyword(in, "EXISTS");
      expected.selected.exists = n;
      break;
    }
    case 3: {
      const auto v = in.ConsumeIntegral<std::uint32_t>();
      line += Keyword(in, "OK") + Gap(in) + Keyword(in, "[UIDVALIDITY") + Gap(in) + Written(in, v) +
              "]" + (in.ConsumeBool() ? " UIDs valid" : "");
      expected.selected.uidValidity = v;
      break;
    }
    case 4: {
      // AlertText takes the status line's words one blank apart.
      constexpr std::array<std::string_view, 5> kStatus{"OK", "NO", "BAD", "BYE", "PREAUTH"};
      const std::string text = LineText(in);
      const bool blank = in.ConsumeBool();
      // Without a blank after the code a text that starts with one would lose it.
      if (!blank && text.starts_with(' ')) return;
      line = "* " +
             Keyword(in, kStatus[in.ConsumeIntegralInRange<std::size_t>(0, kStatus.size() - 1)]) +
             " " + Keyword(in, "[ALERT]") + (blank ? " " : "") + text;
      expected.alerts.emplace_back(line, text);
      break;
    }
    default: {
      const std::optional<std::string> noise = Noise(in);
      if (!noise) return;
      line = *noise;
    }
  }
  lines += line + (in.ConsumeBool() ? "\r\n" : "\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ReadAnything(std::string_view(reinterpret_cast<const char*>(data), size));

  FuzzedDataProvider in(data, size);
  std::string lines;
  TExpected expected;
  for (int i = 0; i < 24 && in.remaining_bytes() > 0; ++i) WriteLine(in, lines, expected);
  // The closing tagged reply: the refusal is the last tagged line, whatever came before it.
  const std::string tag = in.ConsumeBool() ? "A7" : "a0001";
  const std::string status = in.PickValueInArray({"OK", "NO", "BAD"});
  const std::string reply = tag + " " + Keyword(in, status) + " " + LineText(in);
  lines += reply + (in.ConsumeBool() ? "\r\n" : "");

  std::sort(expected.uids.begin(), expected.uids.end());
  expected.uids.erase(std::unique(expected.uids.begin(), expected.uids.end()), expected.uids.end());
  Check(hw::ParseSearch(lines) == expected.uids);
  Check(hw::ParseSizes(lines) == expected.sizes);
  const hw::TImapSelected selected = hw::ParseSelect(lines);
  Check(selected.exists == expected.selected.exists);
  Check(selected.uidValidity == expected.selected.uidValidity);
  for (const auto& [line, text] : expected.alerts) Check(hw::AlertText(line) == text);
  Check(hw::Refusal(lines) == (status == "OK" ? std::string() : reply));
  return 0;
}
