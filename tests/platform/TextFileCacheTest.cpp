// The cache of rule files: whatever happens to a file, the next read gives what the file holds.
#include "platform/TextFileCache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace hw {
namespace {

using Lines = std::vector<std::string>;

// Rewrites the file in place (same inode), as an editor or `echo >` may.
void Rewrite(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Moves the file's modification time `seconds` into the past.
void Age(const std::filesystem::path& file, int seconds) {
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  timespec times[2] = {st.st_atim, st.st_mtim};
  times[1].tv_sec -= seconds;
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

TEST(TextFileCache, EveryReadSeesWhatTheFileHoldsNow) {
  test::TempDir dir;
  const auto file = dir / "tags.txt";
  TTextFileCache cache;

  Rewrite(file, "Ort:=ORT\r\n");
  EXPECT_EQ(cache.Lines(file), Lines{"Ort:=ORT"});
  Age(file, 5);  // settled: this read may keep the lines
  EXPECT_EQ(cache.Lines(file), Lines{"Ort:=ORT"});

  // Same size, same inode, written now: seen.
  Rewrite(file, "Str:=STR\r\n");
  EXPECT_EQ(cache.Lines(file), Lines{"Str:=STR"});
  // Twice within one time-stamp tick, same size again: still seen, since a file written within
  // the last second is never kept.
  Rewrite(file, "Obj:=OBJ\r\n");
  EXPECT_EQ(cache.Lines(file), Lines{"Obj:=OBJ"});
  Age(file, 5);
  EXPECT_EQ(cache.Lines(file), Lines{"Obj:=OBJ"});
  // Aged back to exactly the same time stamp after a change: the status-change time tells.
  Rewrite(file, "Hnr:=HNR\r\n");
  Age(file, 5);
  EXPECT_EQ(cache.Lines(file), Lines{"Hnr:=HNR"});

  // Replaced by another file, then gone.
  std::ofstream(dir / "neu.txt", std::ios::binary) << "Stichwort:=STICHWORT\r\nOrt:=ORT\r\n";
  std::filesystem::rename(dir / "neu.txt", file);
  EXPECT_EQ(cache.Lines(file), (Lines{"Stichwort:=STICHWORT", "Ort:=ORT"}));
  std::filesystem::remove(file);
  EXPECT_THROW(cache.Lines(file), std::runtime_error);
}

}  // namespace
}  // namespace hw
