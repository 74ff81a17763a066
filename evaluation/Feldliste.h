// The field list: an evaluated alarm as the column values of one incident row. The tag part holds
// lines of assignments that the rules extracted; the fixed part holds SET-clause fragments taken
// verbatim from the fixed-text files. Incident creation writes the tag part first, then the fixed
// part, each in the order appended, so a later line overrides an earlier one.
#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

namespace hw {

// The value of an assignment: NULL (nullptr), TRUE or FALSE (bool) or a text (possibly empty).
using TWert = std::variant<std::nullptr_t, bool, std::string>;

// One column of EINSAETZE set to one value. `Spalte` is the name as the column metadata gives it.
struct TZuweisung {
  std::string Spalte;
  TWert Wert;

  bool operator==(const TZuweisung&) const = default;
};

// One line of the tag part: one or more assignments written together.
using TZuweisungszeile = std::vector<TZuweisung>;

class TFeldliste {
 public:
  void AddZeile(TZuweisungszeile zeile) { aZeilen.push_back(std::move(zeile)); }
  void AddFragment(std::string fragment) { aFragmente.push_back(std::move(fragment)); }

  // The tag part and the fixed part, each in the order appended.
  const std::vector<TZuweisungszeile>& Zeilen() const { return aZeilen; }
  const std::vector<std::string>& Fragmente() const { return aFragmente; }

  bool IsEmpty() const { return aZeilen.empty() && aFragmente.empty(); }

 private:
  std::vector<TZuweisungszeile> aZeilen;
  std::vector<std::string> aFragmente;
};

// Text forms for the log. A value is written as NULL, TRUE, FALSE or as the text in single quotes
// with each quote inside doubled ('O''Brien'); an assignment as column=value; a line as its
// assignments joined by commas; a part as its lines (fragments as they are), each followed by
// CR LF.
std::string WertText(const TWert& wert);
std::string ZeilenText(const TZuweisungszeile& zeile);
std::string TagTeilText(const TFeldliste& feldliste);
std::string FestTeilText(const TFeldliste& feldliste);

}  // namespace hw
