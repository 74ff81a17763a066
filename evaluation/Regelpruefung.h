// The check of the rule files of a program folder without an alarm, for the administrators who
// maintain them (halvoranwache --check, and the dry run of --evaluate). A file is read as the
// evaluation reads it, and its lines are split by the same functions (evaluation/Regelzeilen.h),
// so the check finds exactly the lines that the evaluation passes over or fails on.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "evaluation/Spalten.h"

namespace hw {

// One finding of a check: how bad, where, and what. Errors cost alarms or their data; warnings
// are legal but probably not what the administrator meant.
struct TBefund {
  enum class TSchwere { Warnung, Fehler };
  TSchwere Schwere = TSchwere::Fehler;
  std::filesystem::path Datei;  // empty: no file (the database connection)
  std::size_t Zeile = 0;        // from 1; 0: the file as a whole
  std::string Text;
};

enum class TRegeldatei {
  Ersetzung,   // replace.txt
  Tags,        // tags.txt
  PocsagTags,  // pocsag_tags.txt
  Festtexte,   // festtexte.txt, pocsag_festtexte.txt
};

// Appends the findings of the rule file `datei` of kind `art` to `befunde`:
//  - warnings for lines that can never do anything although they are not blank: a line without
//    ":=" (replace.txt, tags.txt, the fixed-text files), a tag rule without a tag, a replacement
//    with an empty search text;
//  - errors for a pattern that does not compile ("regex:" rules of replace.txt and the fixed-text
//    files), for a column that EINSAETZE lacks (tags.txt and pocsag_tags.txt, only when `spalten`
//    is given: without the database the columns are not checked), and for a file that is missing
//    or cannot be read (whether a file is needed at all is the caller's business).
void PruefeRegeldatei(const std::filesystem::path& datei, TRegeldatei art, const TSpalten* spalten,
                      std::vector<TBefund>& befunde);

}  // namespace hw
