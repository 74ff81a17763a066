// Helpers of the tests of the administrator's commands.
#include "tests/admin/AdminSupport.h"

#include <gtest/gtest.h>

#include <sstream>

#include "takeover/QANDatenbank.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/Child.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestDb.h"

namespace hw::test {

namespace fs = std::filesystem;

TLauf Run(const std::vector<std::string>& argv, const fs::path& outputFolder) {
  // This counter is shared by every call in the process, so each run gets its own file (lauf1.txt,
  // lauf2.txt, …). A later run into the same folder cannot overwrite an earlier output.
  static int n = 0;
  const fs::path output = outputFolder / ("lauf" + std::to_string(++n) + ".txt");
  TChild child(argv, output);
  // An empty optional means the child did not end in time. The test is then marked failed, but it
  // goes on with exit code -1 and whatever output was written.
  const std::optional<int> exitCode = child.Wait(std::chrono::seconds(60));
  EXPECT_TRUE(exitCode) << argv[0] << " did not end";
  return {exitCode.value_or(-1), FileBytes(output)};
}

TLauf Halvoranwache(const std::vector<std::string>& args, const fs::path& outputFolder) {
  // The full build-tree path is needed because Run does no PATH search.
  std::vector<std::string> argv = {(BinaryDir() / "halvoranwache").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(argv, outputFolder);
}

void DemoHome(const fs::path& home, const TConnectionParams& db) {
  // home.sh takes, in order: the folder, the database port, a free port for the central server,
  // the database name, the user and the password. Its output goes to the folder's parent, so the
  // folder's contents stay as the script left them.
  const TLauf lauf =
      Run({"/bin/bash", (SourceDir() / "tools" / "demo" / "home.sh").string(), home.string(),
           std::to_string(db.Port), std::to_string(FreePort()), db.Database, db.User, db.Password},
          home.parent_path());
  // An ASSERT in a void helper returns only from this helper. The calling test carries on, marked
  // as failed.
  ASSERT_EQ(lauf.exitCode, 0) << lauf.output;
}

std::map<std::string, std::string> Ordnerinhalt(const fs::path& folder) {
  std::map<std::string, std::string> inhalt;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
    const std::string name = e.path().lexically_relative(folder).string();
    // Folders are listed as well, so an added empty folder also counts as a difference.
    inhalt[name] = e.is_directory() ? "<Ordner>" : FileBytes(e.path());
  }
  return inhalt;
}

std::string Datenbankinhalt(const TConnectionParams& db) {
  TDatabase database(db, TestClock());
  std::string text;
  std::vector<std::string> tabellen;
  {
    const auto rs = OpenQuery(database,
                              "SELECT TABLE_NAME, AUTO_INCREMENT FROM information_schema.TABLES "
                              "WHERE TABLE_SCHEMA = :S ORDER BY TABLE_NAME",
                              {{"S", db.Database}});
    for (; !rs->Eof(); rs->Next()) {
      tabellen.push_back(rs->Field(0).AsString());
      // The next AUTO_INCREMENT value is included, so a row that was inserted and deleted again
      // still shows as a change.
      text += tabellen.back() + " " + rs->Field(1).AsString() + "\n";
    }
  }
  for (const std::string& tabelle : tabellen) {
    const auto rs = OpenQuery(database, "SELECT * FROM " + QuoteIdentifier(tabelle));
    for (; !rs->Eof(); rs->Next()) {
      for (std::size_t i = 0; i < rs->FieldCount(); ++i) {
        // NULL is kept apart from an empty text. Every value ends with "|", so shifted columns
        // show.
        text += (rs->Field(i).IsNull() ? "NULL" : rs->Field(i).AsString()) + "|";
      }
      text += "\n";
    }
  }
  return text;
}

std::vector<std::string> Abschnitt(const std::string& output, const std::string& titel) {
  std::vector<std::string> zeilen;
  std::istringstream in(output);
  bool drin = false;
  for (std::string line; std::getline(in, line);) {
    // The break is tested first and the flag is set last. As a result, the title line is never
    // collected. For example, "T\n  a\n  b\n\nc" with titel "T" gives {"a","b"}. A missing title
    // gives an empty list, and only one two-space indent is removed.
    if (drin && line.empty()) break;
    if (drin) zeilen.push_back(line.starts_with("  ") ? line.substr(2) : line);
    drin = drin || line == titel;
  }
  return zeilen;
}

}  // namespace hw::test
