// The reader of XML alarm documents of the MAUE format: a table of one row, headers in "Data"
// elements and values in the children of a "Row" element, both direct children of the document
// element. It turns the document into the tag part of a field list, one line that starts with
// MELDEWEG = "MAUE" and holds one assignment per header it knows.
#pragma once

#include <stdexcept>
#include <string_view>

#include "evaluation/Feldliste.h"
#include "evaluation/Spalten.h"
#include "platform/IniFile.h"
#include "platform/Log.h"

namespace hw {

// A document the reader cannot use; the message says why.
class TMaueXmlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The line of assignments of `document` (UTF-8 text; an encoding declaration in it is ignored):
//  - the headers are the "header" attributes of the "Data" children of the document element, in
//    order (a missing attribute is the empty header);
//  - the row is the last "Row" child that has child elements; its i-th child element holds the
//    value of the i-th header in its "value" attribute (missing: the empty text), as the parser
//    delivers it (the five predefined entities and character references resolved), neither
//    trimmed nor converted; values beyond the last header and headers beyond the last value are
//    ignored;
//  - a known header gives an assignment to its column, in header order, after MELDEWEG = "MAUE".
//    "Einsatznummer" goes to `enrSpalte` (the control-centre number's column), "Meldebild",
//    "BemerkungEinsatzort" and "BemerkungEinsatzanlass" to the columns that section MAÜ of `ini`
//    names at the moment the header is met. A column from these settings must exist in
//    `spalten` and is written in its spelling there; an unknown one is logged at level 0 and its
//    value left out, so that no statement is ever built from a name nobody checked.
// No DOCTYPE is processed: no entity is defined, expanded or fetched, and an undefined reference
// stays as the text it is. Throws TMaueXmlError when the text is not well-formed XML (any error
// the parser reports, or more than one document element), when no "Row" has child elements, or
// when there is a row but no "Data" element.
TZuweisungszeile ReadMaueXml(std::string_view document, std::string_view enrSpalte,
                             const TIniFile& ini, const TSpalten& spalten, TLog& log);

}  // namespace hw
