// Text forms of the field list, as they appear in the log lines of incident creation.
#include "evaluation/Feldliste.h"

#include "platform/Text.h"

namespace hw {

std::string WertText(const TWert& wert) {
  // The variant has only these three alternatives, so once NULL and bool are ruled out std::get
  // cannot throw.
  if (std::holds_alternative<std::nullptr_t>(wert)) return "NULL";
  if (const bool* b = std::get_if<bool>(&wert)) return *b ? "TRUE" : "FALSE";
  // Every single quote is doubled, e.g. it's gives 'it''s'.
  return "'" + ReplaceAll(std::get<std::string>(wert), "'", "''") + "'";
}

std::string ZeilenText(const TZuweisungszeile& zeile) {
  std::string text;
  for (const TZuweisung& z : zeile) {
    // A comma goes before each assignment but the first; an empty line gives "".
    if (!text.empty()) text += ',';
    text += z.Spalte + "=" + WertText(z.Wert);
  }
  return text;
}

std::string TagTeilText(const TFeldliste& feldliste) {
  std::string text;
  // Every line, the last one too, is followed by CR LF; a field list without lines gives "".
  for (const TZuweisungszeile& zeile : feldliste.Zeilen()) text += ZeilenText(zeile) + "\r\n";
  return text;
}

std::string FestTeilText(const TFeldliste& feldliste) {
  std::string text;
  for (const std::string& fragment : feldliste.Fragmente()) text += fragment + "\r\n";
  return text;
}

}  // namespace hw
