// Replacement rules against an alarm text: a rule set of a few hundred realistic rules (plain,
// first-occurrence and regex, as dispatch centres write them into replace.txt) applied to an
// alarm text of about 10 KB. Prints the average time per rule, cold (patterns compiled on first
// use) and warm (compiled patterns from the cache, as for every alarm after the first), and
// the share of a 1 ms budget per rule.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "evaluation/Datenverarbeitung.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each rule is one string "pattern:=replacement", and main counts those starting with "regex:" as
// regex rules. The set has 16 fixed rules, 30 from the places, 288 from the keywords and 9
// abbreviations, 343 in all, of which 7 + 15 + 96 = 118 are regex rules.
std::vector<std::string> RuleSet() {
  std::vector<std::string> rules = {
      "#13#10#13#10:=#13#10",
      "&nbsp;:= ",
      "\xC3\x83\xC2\xA4:=ä",
      "\xC3\x83\xC2\xB6:=ö",
      "\xC3\x83\xC2\xBC:=ü",
      "\xC3\x83\xC5\xB8:=ß",
      "~1Alarmierung durch Leitstelle:=",
      "Einsatznummer:=ENR:",
      "Einsatzstichwort:=Stichwort:",
      "regex:[ \\t]{2,}:= ",
      "regex:(\\d{2})\\.(\\d{2})\\.(\\d{4}):=$3-$2-$1",
      "regex:Tel\\.?\\s*:?\\s*(\\+49|0)[\\d /-]{6,}:=Tel: ***",
      "regex:(?i)straße\\b:=str.",
      "regex:^\\s+:=",
      "regex:\\s+$:=",
      "regex:Koordinaten:\\s*(\\d+),(\\d+)\\s*/\\s*(\\d+),(\\d+):=KOORDY: $1.$2#13#10KOORDX: $3.$4",
  };
  // Each place gives one plain rule and one regex rule. For "Nordheim" they are "OT
  // Nordheim:=Ortsteil: Nordheim" and "regex:\bNordheim-(Nord|Süd|Ost|West)\b:=Nordheim $1", and
  // the alarm text's "OT Nordheim" line contains the first pattern.
  const char* orte[] = {"Musterstadt", "Nordheim", "Südfeld",   "Ostdorf",  "Westhausen",
                        "Bergheim",    "Talbach",  "Waldrand",  "Seeufer",  "Hochstein",
                        "Altmark",     "Neudorf",  "Kirchberg", "Mühlbach", "Sandhausen"};
  for (const char* ort : orte) {
    rules.push_back(std::string("OT ") + ort + ":=Ortsteil: " + ort);
    rules.push_back(std::string("regex:\\b") + ort + "-(Nord|Süd|Ost|West)\\b:=" + ort + " $1");
  }
  const char* stichworte[] = {"B",   "TH", "ABC", "RD", "W", "BMA",
                              "VU",  "P",  "G",   "S",  "K", "HLF"};
  for (const char* s : stichworte) {
    // There are 12 keywords, 8 numbers and 3 rules each. For "B" and 3 the rules are "B 3:=B3",
    // "regex:\bB\s*-\s*3\b:=B3" and "~1B3 Y:=B3Y", and the alarm text's "B 3" contains the plain
    // pattern.
    for (int i = 1; i <= 8; ++i) {
      const std::string n = std::to_string(i);
      rules.push_back(std::string(s) + " " + n + ":=" + s + n);
      rules.push_back(std::string("regex:\\b") + s + "\\s*-\\s*" + n + "\\b:=" + s + n);
      rules.push_back(std::string("~1") + s + n + " Y:=" + s + n + "Y");
    }
  }
  const char* kuerzel[][2] = {{"Str.", "Straße"},    {"Pl.", "Platz"},       {"Hbf", "Hauptbahnhof"},
                              {"Kh.", "Krankenhaus"}, {"FF ", "Feuerwehr "}, {"RTW", "RTW"},
                              {"NEF", "NEF"},         {"DLK", "DLK 23/12"},   {"ELW", "ELW 1"}};
  // Pairs such as "RTW" to "RTW" have a replacement equal to their pattern, so the text stays the
  // same where they match.
  for (const auto& k : kuerzel) rules.push_back(std::string(k[0]) + ":=" + k[1]);
  return rules;
}

// The fixed header holds a date, coordinates, a phone number and doubled blanks for the regex
// rules to match, and numbered unit lines follow it.
std::string AlarmText() {
  std::string text =
      "Alarmierung durch Leitstelle Musterkreis\r\n\r\n"
      "Einsatznummer: 2024-123456\r\nEinsatzstichwort: B 3  Wohnungsbrand  \r\n"
      "Datum: 24.12.2023 18:30\r\nStraße: Hauptstraße 12a\r\nOT Nordheim\r\n"
      "Koordinaten: 50,12345 / 8,54321\r\nMeldender: Frau Müller Tel.: 0171 / 123 45 67\r\n"
      "Bemerkung: Rauch aus Fenster im 2. OG, Personen vermutlich noch im Gebäude.\r\n";
  const char* units[] = {"FF Musterstadt HLF 20", "FF Nordheim LF 10", "DLK", "RTW 1-83-1",
                         "NEF 1-82-1",            "ELW",               "Kh. Musterstadt"};
  // The loop appends until the size is at least 10240 bytes, so the text ends slightly past that.
  // Units cycle through the 7 entries and the minute through 18:30 to 18:39. Every line carries
  // "&nbsp;", "Str." and runs of blanks for the rules to hit.
  for (int i = 0; text.size() < 10 * 1024; ++i) {
    text += "Einsatzmittel " + std::to_string(i) + ": " + units[i % 7] +
            " alarmiert am 24.12.2023 um 18:3" + std::to_string(i % 10) +
            ", Status 3, Wache   Mitte&nbsp;Str. 5  \r\n";
  }
  return text;
}

double Microseconds(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

}  // namespace

int main() {
  const std::vector<std::string> rules = RuleSet();
  const std::string text = AlarmText();
  std::size_t regexRules = 0;
  for (const std::string& r : rules) regexRules += r.rfind("regex:", 0) == 0 ? 1 : 0;

  auto start = Clock::now();
  // The first call is timed on its own as the cold figure, so whatever it costs beyond later calls
  // stays out of the warm average.
  std::string result = hw::ApplyReplacements(text, rules);
  const double cold = Microseconds(Clock::now() - start);

  constexpr int kRuns = 200;
  start = Clock::now();
  // Assigning to result keeps each call's output in use, and the total over 200 runs divided by
  // 200 gives the time of one pass.
  for (int i = 0; i < kRuns; ++i) result = hw::ApplyReplacements(text, rules);
  const double warm = Microseconds(Clock::now() - start) / kRuns;

  // Both figures divide a whole pass by the rule count. With 343 rules, a warm pass of 686 us
  // prints 2.00 us per rule and 0.0020 of 1 ms.
  const double n = static_cast<double>(rules.size());
  std::printf("rules: %zu (%zu regex), alarm text: %zu bytes, result: %zu bytes\n", rules.size(),
              regexRules, text.size(), result.size());
  std::printf("cold (patterns compiled): %.2f us per rule, %.4f of 1 ms\n", cold / n,
              cold / n / 1000.0);
  std::printf("warm (patterns cached):   %.2f us per rule, %.4f of 1 ms\n", warm / n,
              warm / n / 1000.0);
  return 0;
}
