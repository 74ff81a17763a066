// Fuzzes the XML alarm reader. Whatever the text, it gives a line or a TMaueXmlError; the line
// starts with MELDEWEG = "MAUE", holds only texts, writes only columns of the header table (the
// settings are at their defaults, all of them columns of the metadata), never more assignments
// than the text has Data elements, and logs nothing.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "evaluation/MAUE_XML.h"
#include "fuzz/Check.h"

namespace {

class TCountingLog final : public hw::TLog {
 public:
  using hw::TLog::Add;
  void Add(int, std::string_view) noexcept override { ++lines; }
  int lines = 0;
};

std::vector<hw::TColumn> Columns() {
  std::vector<hw::TColumn> columns;
  for (const char* name : {"interne_nummer", "MELDEWEG", "MELDENDER", "MELDEWEG_TELEFON",
                           "STICHWORT_KLARTEXT", "SCHLAGWORT", "ORT", "ORTSTEIL", "STRASSE",
                           "HAUSNUMMER", "OBJEKTNAME", "STATION", "BEMERKUNG", "MELDUNG"}) {
    columns.push_back({name, hw::TColumnType::VarChar, 100, true});
  }
  columns.push_back({"KOORDX", hw::TColumnType::Double, 0, false});
  columns.push_back({"KOORDY", hw::TColumnType::Double, 0, false});
  return columns;
}

std::size_t Count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using hw::fuzz::Check;
  static const hw::TSpalten spalten(Columns());
  static const hw::TIniFile ini("/nonexistent/halvoranwache.ini");
  static std::set<std::string> names = [] {
    std::set<std::string> n;
    for (const hw::TColumn& c : spalten.Alle()) n.insert(c.Name);
    return n;
  }();
  const std::string_view xml(reinterpret_cast<const char*>(data), size);
  TCountingLog log;
  hw::TZuweisungszeile zeile;
  try {
    zeile = hw::ReadMaueXml(xml, "interne_nummer", ini, spalten, log);
  } catch (const hw::TMaueXmlError&) {
    return 0;
  }
  Check(!zeile.empty() && zeile[0] == hw::TZuweisung{"MELDEWEG", std::string("MAUE")});
  Check(zeile.size() - 1 <= Count(xml, "<Data"));
  for (const hw::TZuweisung& z : zeile) {
    Check(names.count(z.Spalte) == 1);
    Check(std::holds_alternative<std::string>(z.Wert));
  }
  Check(log.lines == 0);
  return 0;
}
