// halvoranwache --check: the check of a program folder before the service runs on it, for the
// administrator. It reads what the service would read and writes nothing (no log, no file, no
// row):
//  - halvoranwache.ini against the table of known keys (KnownIniKeys): unknown sections and keys,
//    lines the reader never uses and values it never reads as warnings; numbers and switches it
//    cannot read (it then takes the default) as errors; channels that are switched on but cannot
//    work as errors (directory watch without Dir or listdir.dat, SDS with the sender check and
//    no sender or an invalid RegEx, a missing serial device, a mailbox without host, the
//    decoder's standard format without riclist.txt, Gauss-Krüger conversion without geowandler);
//  - halvoranwache.key as the link reads it: missing, open to others, owned by another account,
//    a pass phrase of the wrong length;
//  - the database connection of section Database, and with it the columns that the rule files
//    and the ini file name; without the database that is said once, and the rest is checked;
//  - every rule file that is there (evaluation/Regelpruefung.h), and those that the channels
//    switched on need but are missing.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "evaluation/Regelpruefung.h"

namespace hw {

// The findings for the program folder `home`; `toolFolder` is where geowandler lies.
std::vector<TBefund> PruefeProgrammordner(const std::filesystem::path& home,
                                          const std::filesystem::path& toolFolder);

// One finding as one line: severity, then the file (relative to `home` when it lies there) with
// the line number when there is one, then the text, e.g.
//   FEHLER  tags.txt:3: Die Spalte 'STICHWROT' existiert nicht in EINSAETZE
std::string BefundZeile(const TBefund& befund, const std::filesystem::path& home);

// halvoranwache --check: writes one line per finding and a last line with the counts to `out`.
// Returns 0 without findings, 1 with warnings only, 2 with errors.
int RunCheck(const std::filesystem::path& home, const std::filesystem::path& toolFolder,
             std::ostream& out);

}  // namespace hw
