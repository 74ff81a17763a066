// The lines of the rule files split into their parts, once, in one place: the evaluation applies
// what these functions make of a line, and the check of a program folder (halvoranwache --check,
// the dry run of --evaluate) reports the lines they find unusable. So an administrator is told
// about exactly the lines that the service reads differently from what they may think.
//
// A rule is split at its first ":=" (the leftmost occurrence); nothing is trimmed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace hw {

inline constexpr std::string_view kZuweisung = ":=";
inline constexpr std::string_view kRegexPrefix = "regex:";

// A rule of tags.txt, TAG:=COLUMN. Views into the rule line.
struct TTagRegel {
  std::size_t Zeile;  // line number in the file, from 1
  std::string_view Tag;
  std::string_view Spalte;
};

// The rules of `zeilen` that can match: lines with a ":=" after a tag that is not empty. The
// others never match. The views point into `zeilen`, which must outlive them.
std::vector<TTagRegel> TagRegeln(const std::vector<std::string>& zeilen);

// A rule of festtexte.txt or pocsag_festtexte.txt. Views into the rule line.
struct TFesttextRegel {
  std::size_t Zeile;            // line number in the file, from 1
  std::string_view Schluessel;  // before the first ":="; empty: no key test
  bool IstMuster = false;       // "regex:" in any letter case, and a ":=" after it
  std::string_view Muster;      // the pattern test's pattern, when IstMuster
  std::string_view Fragment;    // after the first ":="
};

// The rules of `zeilen` that hold a ":=" (the others can never add anything). The views point
// into `zeilen`, which must outlive them.
std::vector<TFesttextRegel> FesttextRegeln(const std::vector<std::string>& zeilen);

// A rule of replace.txt. Views into the rule line, or into the buffer that Ersetzungsregel
// filled when the line holds "#13" or "#10" (CR and LF in a rule).
struct TErsetzungsregel {
  enum class TArt {
    Keine,   // no ":=" (after "regex:" for the pattern form): changes nothing
    Alle,    // OLD:=NEW, every occurrence
    Erste,   // ~1OLD:=NEW, the first occurrence
    Muster,  // regex:PATTERN:=REPLACEMENT, every match
  };
  TArt Art = TArt::Keine;
  std::string_view Alt;  // the text or pattern searched for; an empty OLD changes nothing
  std::string_view Neu;  // the text or replacement put in
};

// The rule of `zeile`. When the line holds a "#", `puffer` receives it with "#13" and "#10" made
// CR and LF, and the views point into it: both `zeile` and `puffer` must outlive the result.
TErsetzungsregel Ersetzungsregel(std::string_view zeile, std::string& puffer);

}  // namespace hw
