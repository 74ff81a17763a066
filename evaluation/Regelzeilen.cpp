// Splitting the lines of the rule files into their parts.
#include "evaluation/Regelzeilen.h"

#include <optional>

#include "platform/Text.h"

namespace hw {
namespace {

constexpr std::string_view kNurErste = "~1";

// The pattern of a rule that begins with "regex:": the text after the prefix up to the first
// ":=" after it; none without such a ":=".
std::optional<std::string_view> Muster(std::string_view r) {
  const std::size_t end = r.find(kZuweisung, kRegexPrefix.size());
  if (end == std::string_view::npos) return std::nullopt;
  return r.substr(kRegexPrefix.size(), end - kRegexPrefix.size());
}

}  // namespace

std::vector<TTagRegel> TagRegeln(const std::vector<std::string>& zeilen) {
  std::vector<TTagRegel> out;
  for (std::size_t i = 0; i < zeilen.size(); ++i) {
    const std::string_view r = zeilen[i];
    const std::size_t assign = r.find(kZuweisung);
    if (assign == std::string_view::npos || assign == 0) continue;  // never matches
    out.push_back({i + 1, r.substr(0, assign), r.substr(assign + kZuweisung.size())});
  }
  return out;
}

std::vector<TFesttextRegel> FesttextRegeln(const std::vector<std::string>& zeilen) {
  std::vector<TFesttextRegel> out;
  for (std::size_t i = 0; i < zeilen.size(); ++i) {
    const std::string_view r = zeilen[i];
    const std::size_t assign = r.find(kZuweisung);
    if (assign == std::string_view::npos) continue;  // neither test can match
    TFesttextRegel f{.Zeile = i + 1,
                     .Schluessel = r.substr(0, assign),
                     .Fragment = r.substr(assign + kZuweisung.size())};
    if (StartsText(kRegexPrefix, r)) {
      if (const std::optional<std::string_view> muster = Muster(r)) {
        f.IstMuster = true;
        f.Muster = *muster;
      }
    }
    out.push_back(f);
  }
  return out;
}

TErsetzungsregel Ersetzungsregel(std::string_view zeile, std::string& puffer) {
  std::string_view r = zeile;
  if (zeile.find('#') != std::string_view::npos) {
    puffer = ReplaceAll(ReplaceAll(zeile, "#13", "\r"), "#10", "\n");
    r = puffer;
  }
  const std::size_t assign = r.find(kZuweisung);
  if (assign == std::string_view::npos) return {};
  const std::string_view neu = r.substr(assign + kZuweisung.size());

  if (StartsText(kRegexPrefix, r)) {
    const std::optional<std::string_view> muster = Muster(r);
    if (!muster) return {};
    return {TErsetzungsregel::TArt::Muster, *muster, neu};
  }
  // "~1" holds no ":=", so the first one lies after the prefix.
  if (r.starts_with(kNurErste)) {
    return {TErsetzungsregel::TArt::Erste, r.substr(kNurErste.size(), assign - kNurErste.size()),
            neu};
  }
  return {TErsetzungsregel::TArt::Alle, r.substr(0, assign), neu};
}

}  // namespace hw
