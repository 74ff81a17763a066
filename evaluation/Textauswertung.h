// From an alarm text to its field list, for the three kinds of alarm: free texts (mail bodies,
// alarm files), pager and SDS texts, and XML alarm documents. This is the evaluation without the
// database: the rule files of the program folder are read anew for every alarm, the column
// metadata is given, and the failures of the replacement and rule steps are logged here, each
// step going on with what it has. Incident creation is the caller's business.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "evaluation/Feldliste.h"
#include "evaluation/Spalten.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/Log.h"
#include "platform/TextFileCache.h"

namespace hw {

// What the rules of one alarm read besides its text. All must outlive the call.
struct TRegelumgebung {
  // The program folder: the rule files, and the folder "old" that receives the copy of every
  // replaced text.
  std::filesystem::path Ordner;
  const TIniFile& Ini;
  const TSpalten& Spalten;
  const TClock& Clock;
  TLog& Log;
  // Where the rule files are read from: each is read again only when it changed.
  TTextFileCache& Regeldateien;
  // False for a dry run that must leave the program folder as it is: the replaced text is then
  // not saved in "old".
  bool KopieSpeichern = true;
};

struct TAuswertung {
  std::string Text;  // the text as the rules read it: after conversion and replacement
  TFeldliste Feldliste;
};

// A free alarm text:
//  1. replace.txt (ReplaceFromFile, with the saved copy unless !u.KopieSpeichern); when that
//     fails: level 3
//     "Fehler bei Replace-Text: " + message, and the text stays as it was;
//  2. the tag part from tags.txt, then the fixed part from festtexte.txt; when the tag rules fail,
//     both parts stay empty, when only the fixed-text rules fail, the fixed part: level 3
//     "Fehler beim Auslesen der Tags: " + message.
// Other errors (a failing log is not one) are thrown.
TAuswertung WerteAlarmtextAus(std::string_view text, const TRegelumgebung& u);

// A pager or SDS text: first, with [POCSAG] UTF8, the text's Windows-1252 bytes are read as
// UTF-8 (AnsiBytesAsUtf8) and the result logged at level 7 as "Text UTF8-Decoded: " + text; then,
// with [POCSAG] ANSI, the text is folded to what a Windows-1252 display shows (FoldToAnsi). Then
// as above, with pocsag_tags.txt split at the first character of [POCSAG] Trennzeichen (an
// empty one fails the tag rules) and pocsag_festtexte.txt.
TAuswertung WertePocsagtextAus(std::string_view text, const TRegelumgebung& u);

// An XML alarm document, without replacement: the tag part from ReadMaueXml (`enrSpalte` the
// control-centre number's column), then the fixed part from festtexte.txt over the document
// text, with the failures handled as above (an unreadable document leaves both parts empty).
TAuswertung WerteMaueXmlAus(std::string_view document, std::string_view enrSpalte,
                            const TRegelumgebung& u);

}  // namespace hw
