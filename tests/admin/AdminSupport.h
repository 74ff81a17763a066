// Helpers of the tests of the administrator's commands: running halvoranwache (or a script) to
// its end, the demo's program folder, and the contents of a folder and of a database to compare
// before and after.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "takeover/Database.h"

namespace hw::test {

struct TLauf {
  int exitCode = -1;
  std::string output;  // standard output and standard error
};

// Runs `argv` (argv[0] a path, no search in PATH) to its end, its output going to a file in
// `outputFolder`. Fails the test when it does not end within a minute.
TLauf Run(const std::vector<std::string>& argv, const std::filesystem::path& outputFolder);

// halvoranwache of the build tree with `args`.
TLauf Halvoranwache(const std::vector<std::string>& args,
                    const std::filesystem::path& outputFolder);

// Writes the demo's program folder `home` with tools/demo/home.sh for the database `db` (and a
// central-server port nobody listens on).
void DemoHome(const std::filesystem::path& home, const TConnectionParams& db);

// Every file and folder below `folder`, by relative path, with the bytes of each file (a folder
// as "<Ordner>").
std::map<std::string, std::string> Ordnerinhalt(const std::filesystem::path& folder);

// Every row of every table of the database of `db`, and each table's next AUTO_INCREMENT value,
// as text.
std::string Datenbankinhalt(const TConnectionParams& db);

// The lines of `output` after the line `titel` up to the next empty line, without their indent.
std::vector<std::string> Abschnitt(const std::string& output, const std::string& titel);

}  // namespace hw::test
