// halvoranwache --evaluate FILE [--pocsag | --xml]: a dry run of one alarm text for the
// administrators who maintain the rule files. The text is read as the channel of its kind hands it
// on (an alarm file as the directory watch reads it, a pager or SDS text, an XML alarm document),
// evaluated with the rule files of the program folder exactly as the service evaluates it
// (Auswerten, without the saved copy of the replaced text), and the decision of incident creation
// is made as the service makes it (EntscheideEinsatz, which only reads). It prints the text after
// the replacements, the field list in its text form, what would happen, every problem of the rule
// files it used with file and line (evaluation/Regelpruefung.h), and the log lines the service
// would write up to its decision.
//
// It writes nothing: no row (the database is used to read the column metadata and for the
// duplicate search only), no log line (its log goes to standard output), no archive, no copy,
// no telegram, no sql.txt statement, no geocoding request.
#pragma once

#include <filesystem>
#include <ostream>

#include "evaluation/Alarmart.h"

namespace hw {

// Runs the dry run of `datei` on the program folder `home` and prints it to `out`. Returns 0
// after the dry run, whatever it found; 1 when it could not run (the file cannot be read, the
// database does not answer), with the reason on `err`.
int RunEvaluate(const std::filesystem::path& home, const std::filesystem::path& datei,
                TAlarmart art, std::ostream& out, std::ostream& err);

}  // namespace hw
