// XML alarm documents through pugixml's DOM. The text arrives decoded, so it is parsed as UTF-8
// whatever its declaration says, and pugixml knows no DTDs: a DOCTYPE is skipped, entities are
// neither defined nor fetched.
#include "evaluation/MAUE_XML.h"

#include <pugixml.hpp>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "evaluation/Einstellungen.h"
#include "platform/IniKeys.h"
#include "takeover/Einstellungen.h"

namespace hw {
namespace {

// Where a known header's column comes from: written in the code, the control-centre number's
// column, or a key of the ini file.
struct TKopf {
  std::string_view Header;
  std::string_view Spalte;     // when fixed
  const IniText* Einstellung;  // when the ini file names the column
  bool Enr = false;            // the control-centre number's column
};

constexpr TKopf kKoepfe[] = {
    {"Einsatznummer", "", nullptr, true},
    {"Meldender", "MELDENDER", nullptr},
    {"TelefonnummerdesMeldenden", "MELDEWEG_TELEFON", nullptr},
    {"Einsatzstichwort", "STICHWORT_KLARTEXT", nullptr},
    {"Meldebild", "", &einstellungen::MaueMeldebild},
    {"Ort", "ORT", nullptr},
    {"Ortsteil", "ORTSTEIL", nullptr},
    {"Strasse", "STRASSE", nullptr},
    {"Hausnummer", "HAUSNUMMER", nullptr},
    {"Objekt", "OBJEKTNAME", nullptr},
    {"Ortszusatz", "STATION", nullptr},
    {"BemerkungEinsatzort", "", &einstellungen::MaueBemerkungEinsatzort},
    {"BemerkungEinsatzanlass", "", &einstellungen::MaueBemerkungEinsatzanlass},
    {"EinsatzortKoordinateNordWGS84", "KOORDY", nullptr},
    {"EinsatzortKoordinateOstWGS84", "KOORDX", nullptr},
};

const TKopf* FindKopf(std::string_view header) {
  for (const TKopf& kopf : kKoepfe) {
    if (kopf.Header == header) return &kopf;
  }
  return nullptr;
}

// The metadata's spelling of a column that a setting names, or nullopt, logged at level 0, when
// EINSAETZE has no such column.
std::optional<std::string> GepruefteSpalte(const TSpalten& spalten, const std::string& name,
                                           const IniText& einstellung, std::string_view header,
                                           TLog& log) {
  try {
    return spalten.Spalte(name).Name;
  } catch (const std::runtime_error& e) {
    log.Add(0, "Fehler in der Einstellung [%s] %s: %s. Der Wert zu \"%s\" wird nicht übernommen.",
            {einstellung.section, einstellung.key, std::string_view(e.what()), header});
    return std::nullopt;
  }
}

std::optional<std::string> SpalteZu(const TKopf& kopf, std::string_view enrSpalte,
                                    const TIniFile& ini, const TSpalten& spalten, TLog& log) {
  if (kopf.Enr) {
    return GepruefteSpalte(spalten, std::string(enrSpalte), einstellungen::EnrLeitstelleDbField,
                           kopf.Header, log);
  }
  if (kopf.Einstellung != nullptr) {
    return GepruefteSpalte(spalten, Read(ini, *kopf.Einstellung), *kopf.Einstellung, kopf.Header,
                           log);
  }
  return std::string(kopf.Spalte);
}

bool IsElement(const pugi::xml_node& node, const char* name) {
  return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

bool HasChildElement(const pugi::xml_node& node) {
  for (const pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_element) return true;
  }
  return false;
}

// The one document element; pugixml accepts several, which XML does not.
pugi::xml_node DocumentElement(const pugi::xml_document& doc) {
  pugi::xml_node root;
  for (const pugi::xml_node node : doc.children()) {
    if (node.type() != pugi::node_element) continue;
    if (root) throw TMaueXmlError("Das XML-Dokument hat mehr als ein Wurzelelement");
    root = node;
  }
  return root;
}

}  // namespace

TZuweisungszeile ReadMaueXml(std::string_view document, std::string_view enrSpalte,
                             const TIniFile& ini, const TSpalten& spalten, TLog& log) {
  pugi::xml_document doc;
  // parse_default: no DOCTYPE node, no processing instructions, comments or blank text nodes.
  const pugi::xml_parse_result parsed =
      doc.load_buffer(document.data(), document.size(), pugi::parse_default, pugi::encoding_utf8);
  if (parsed.status != pugi::status_ok) {
    throw TMaueXmlError("Das XML-Dokument ist nicht lesbar: " + std::string(parsed.description()) +
                        " (Position " + std::to_string(parsed.offset) + ")");
  }
  const pugi::xml_node root = DocumentElement(doc);

  std::vector<std::string> headers;
  pugi::xml_node row;
  for (const pugi::xml_node child : root.children()) {
    if (IsElement(child, "Data")) {
      headers.emplace_back(child.attribute("header").value());
    } else if (IsElement(child, "Row") && HasChildElement(child)) {
      row = child;
    }
  }
  if (!row) throw TMaueXmlError("Das XML-Dokument hat kein Row-Element mit Werten");
  if (headers.empty()) throw TMaueXmlError("Das XML-Dokument hat kein Data-Element");

  TZuweisungszeile zeile{{"MELDEWEG", std::string("MAUE")}};
  std::size_t i = 0;
  for (const pugi::xml_node value : row.children()) {
    if (value.type() != pugi::node_element) continue;
    if (i == headers.size()) break;
    if (const TKopf* kopf = FindKopf(headers[i++])) {
      if (std::optional<std::string> spalte = SpalteZu(*kopf, enrSpalte, ini, spalten, log)) {
        zeile.push_back({std::move(*spalte), std::string(value.attribute("value").value())});
      }
    }
  }
  return zeile;
}

}  // namespace hw
