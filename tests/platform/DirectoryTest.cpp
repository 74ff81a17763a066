// Listing a folder without following symlinks, and moving without replacing.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include "platform/DirectoryListing.h"
#include "platform/FileMove.h"
#include "tests/support/Fifo.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"

namespace hw {
namespace {

namespace fs = std::filesystem;

TEST(Directory, ListsEveryEntryAsItselfWithSizeAndTime) {
  test::TempDir dir;
  test::PutFileBytes(dir / "datei.txt", "12345");
  fs::create_directory(dir / "ordner");
  test::MakeFifo(dir / "fifo");
  fs::create_symlink(dir / "datei.txt", dir / "link.txt");
  // UTIME_OMIT leaves the access time alone; the modification time becomes 1700000000 s plus
  // 123456789 ns, which mtimeNs reports as the single count 1700000000123456789.
  const timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "datei.txt").c_str(), times, 0), 0);
  std::map<std::string, TDirEntry> byName;
  for (TDirEntry& e : ListDirectory(dir.path())) byName[e.name] = e;
  // Exactly four entries: . and .. are skipped, and the fifo and the symlink each count once.
  ASSERT_EQ(byName.size(), 4u);
  EXPECT_EQ(byName["datei.txt"].kind, TEntryKind::Regular);
  EXPECT_EQ(byName["datei.txt"].size, 5u);
  EXPECT_EQ(byName["datei.txt"].mtimeNs, 1700000000123456789);
  EXPECT_EQ(byName["ordner"].kind, TEntryKind::Directory);
  EXPECT_EQ(byName["fifo"].kind, TEntryKind::Other);
  EXPECT_EQ(byName["link.txt"].kind, TEntryKind::Other);  // not its target

  // A missing folder yields an empty list, while a path that is a file throws.
  EXPECT_TRUE(ListDirectory(dir / "fehlt").empty());
  EXPECT_THROW(ListDirectory(dir / "datei.txt"), std::runtime_error);
}

TEST(Directory, MovesNeverReplace) {
  test::TempDir dir;
  test::PutFileBytes(dir / "a", "neu");
  test::PutFileBytes(dir / "b", "alt");
  // The result is an errno value, 0 on success; a taken target gives EEXIST and leaves both files
  // as they were.
  EXPECT_EQ(MoveFileNoReplace(dir / "a", dir / "b"), EEXIST);
  EXPECT_EQ(test::FileBytes(dir / "a"), "neu");
  EXPECT_EQ(test::FileBytes(dir / "b"), "alt");
  EXPECT_EQ(MoveFileNoReplace(dir / "fehlt", dir / "c"), ENOENT);
  fs::create_directories(dir / "ordner" / "innen");
  // On one file system a whole directory moves with its contents.
  EXPECT_EQ(MoveFileNoReplace(dir / "ordner", dir / "verschoben"), 0);
  EXPECT_TRUE(fs::is_directory(dir / "verschoben" / "innen"));
  EXPECT_EQ(MoveFileNoReplace(dir / "a", dir / "c"), 0);
  EXPECT_EQ(test::FileBytes(dir / "c"), "neu");
}

// Across file systems the move copies; what lay at the target before is never touched, and a
// failed move leaves nothing at the target.
TEST(Directory, MovesAcrossFileSystemsLeaveAnOldTargetAlone) {
  test::TempDir here;
  if (!test::OnOtherFileSystems(here.path(), "/dev/shm"))
    GTEST_SKIP() << "no second file system at /dev/shm";
  const test::TempDir there("/dev/shm");
  fs::create_directory(here / "ordner");
  test::MakeFifo(here / "fifo");
  test::PutFileBytes(here / "datei", "neu");
  test::PutFileBytes(there / "alt", "alt");
  struct Fall {
    const char* from;
    const char* to;
    int result;
  };
  // Any existing target is refused first. With a free target only a regular file can be copied, so
  // a directory or fifo gives ENOTSUP.
  const Fall faelle[] = {
      {"ordner", "alt", EEXIST},  {"fifo", "alt", EEXIST},  {"datei", "alt", EEXIST},
      {"ordner", "neu", ENOTSUP}, {"fifo", "neu", ENOTSUP},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(std::string(f.from) + " -> " + f.to);
    EXPECT_EQ(MoveFileNoReplace(here / f.from, there / f.to), f.result);
    // symlink_status checks without following, so the fifo and the folder are confirmed still in
    // place after each refused move.
    EXPECT_TRUE(fs::exists(fs::symlink_status(here / f.from)));
  }
  EXPECT_EQ(test::FileBytes(there / "alt"), "alt");
  EXPECT_FALSE(fs::exists(fs::symlink_status(there / "neu")));
  // A regular file is copied to the new place and its source removed.
  EXPECT_EQ(MoveFileNoReplace(here / "datei", there / "neu"), 0);
  EXPECT_EQ(test::FileBytes(there / "neu"), "neu");
  EXPECT_FALSE(fs::exists(here / "datei"));
}

}  // namespace
}  // namespace hw
