// ReadRegularFile against every kind of thing that can lie in a watched folder.
#include "platform/RegularFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/Fifo.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"

namespace hw {
namespace {

namespace fs = std::filesystem;

struct ReadCase {
  const char* name;
  fs::path path;
  std::string content;  // what is read, when `error` is empty
  std::string error;    // a part of the message otherwise
};

TEST(RegularFile, ReadsRegularFilesUpToTheCapAndRefusesEverythingElse) {
  test::TempDir dir;
  test::PutFileBytes(dir / "normal.txt", "Einsatz\r\n\xE4");
  test::PutFileBytes(dir / "voll.txt", std::string(16, 'x'));
  test::PutFileBytes(dir / "leer.txt", "");
  test::PutFileBytes(dir / "gross.txt", std::string(17, 'x'));
  fs::create_symlink(dir / "normal.txt", dir / "link.txt");
  fs::create_directory(dir / "ordner");
  test::MakeFifo(dir / "fifo");
  const std::vector<ReadCase> cases = {
      {"regular file", dir / "normal.txt", "Einsatz\r\n\xE4", ""},
      {"exactly the cap", dir / "voll.txt", std::string(16, 'x'), ""},
      {"empty file", dir / "leer.txt", "", ""},
      {"one byte over the cap", dir / "gross.txt", "", "größer als 16 Bytes"},
      // fstat gives 0 bytes for it; the read itself has to stop at the cap
      {"file larger than fstat says", "/proc/self/status", "", "größer als 16 Bytes"},
      {"symlink to a regular file", dir / "link.txt", "", "symbolischer Link"},
      {"folder", dir / "ordner", "", "keine gewöhnliche Datei"},
      {"FIFO without writer", dir / "fifo", "", "keine gewöhnliche Datei"},
      {"missing file", dir / "fehlt.txt", "", std::strerror(ENOENT)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string content, error;
    try {
      content = test::CallWithoutHanging(c.path, [&] { return ReadRegularFile(c.path, 16); });
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    if (c.error.empty()) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(content, c.content);
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      EXPECT_NE(error.find(c.path.string()), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace hw
