/*
 * Tests ReadKeyFile and the TKeyFile holder, which take Passphrase and ChecksumInfix from the
 * [Secrets] section of a key file. A file is accepted only if it is a regular file reached without
 * a symlink, belongs to the running account and gives group and others no read or write
 * permission. Each refusal raises std::runtime_error whose German message names the path and the
 * reason but neither secret. Current() on the holder reflects the file as it is at each call, so
 * permission changes, new contents and removal take effect at once.
 */
#include "platform/KeyFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "tests/support/Fifo.h"

namespace hw {
namespace {

namespace fs = std::filesystem;

class KeyFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own folder, named from the random seed and the test name, and clears it
    // first in case an earlier run left files there.
    dir_ = fs::temp_directory_path() /
           ("hw_keyfile_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = dir_ / "halvoranwache.key";
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Write(const std::string& text, fs::perms perms) {
    // The temporary ofstream is flushed and closed at the end of the statement, before permissions
    // are set, and binary mode keeps \r\n as written.
    std::ofstream(path_, std::ios::binary) << text;
    // fs::permissions replaces the mode by default, so each call sets exactly the bits passed.
    fs::permissions(path_, perms);
  }
  fs::path dir_, path_;
};

TEST_F(KeyFile, ReadsBothSecretsFromAnOwnerOnlyFile) {
  // Only the first = splits a line, so = and ; inside the value are kept.
  Write("; secrets\r\n[Secrets]\r\nPassphrase=abc=def;ghi\r\nChecksumInfix=#q!\r\n",
        fs::perms::owner_read | fs::perms::owner_write);
  const TSecrets s = ReadKeyFile(path_);
  EXPECT_EQ(s.Passphrase, "abc=def;ghi");
  EXPECT_EQ(s.ChecksumInfix, "#q!");
  // Owner read alone is enough, and a missing ChecksumInfix gives an empty string instead of an
  // error.
  Write("[Secrets]\nPassphrase=x\n", fs::perms::owner_read);
  EXPECT_EQ(ReadKeyFile(path_).ChecksumInfix, "");
}

TEST_F(KeyFile, RefusesMissingOrOpenFilesWithoutShowingTheSecret) {
  // A read or write bit for group or others gets the same reason.
  const std::pair<fs::perms, const char*> open[] = {
      {fs::perms::owner_read | fs::perms::group_read, "Gruppe oder andere"},
      {fs::perms::owner_read | fs::perms::others_read, "Gruppe oder andere"},
      {fs::perms::owner_read | fs::perms::group_write, "Gruppe oder andere"},
  };
  for (const auto& [perms, reason] : open) {
    Write("[Secrets]\nPassphrase=topsecret\nChecksumInfix=zyx\n", perms);
    try {
      ReadKeyFile(path_);
      ADD_FAILURE() << "accepted permissions " << static_cast<int>(perms);
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(reason), std::string::npos) << message;
      EXPECT_NE(message.find(path_.string()), std::string::npos) << message;
      EXPECT_EQ(message.find("topsecret"), std::string::npos) << message;
      EXPECT_EQ(message.find("zyx"), std::string::npos) << message;
    }
  }
  fs::remove(path_);
  try {
    ReadKeyFile(path_);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("fehlt"), std::string::npos) << e.what();
  }
  EXPECT_THROW(ReadKeyFile(dir_), std::runtime_error);  // a folder is no key file
}

TEST_F(KeyFile, RefusesASymlinkAndAFifo) {
  const fs::path target = dir_ / "echt.key";
  std::ofstream(target) << "[Secrets]\nPassphrase=topsecret\n";
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  // path_ becomes a link to an owner-only file with valid content, so the link itself is the only
  // thing to refuse.
  fs::create_symlink(target, path_);
  // Opening a FIFO for reading blocks while no writer has it open, so each read goes through
  // CallWithoutHanging.
  test::MakeFifo(dir_ / "fifo.key");
  for (const fs::path& path : {path_, dir_ / "fifo.key"}) {
    std::string message;
    try {
      test::CallWithoutHanging(path, [&] { return ReadKeyFile(path); });
      ADD_FAILURE() << "accepted " << path;
    } catch (const std::runtime_error& e) {
      message = e.what();
    }
    // The link gets the same message as the FIFO, so it is judged as a link and not by its target.
    EXPECT_NE(message.find(path.string() + " ist keine gewöhnliche Datei"), std::string::npos)
        << message;
  }
}

TEST_F(KeyFile, HolderFollowsEveryChangeOfTheFile) {
  const fs::perms ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
  Write("[Secrets]\nPassphrase=erste\nChecksumInfix=abc\n", ownerOnly);
  // Current() is called again and again below, and each call must match the file at that moment.
  TKeyFile key(path_);
  EXPECT_EQ(key.Path(), path_);
  EXPECT_EQ(key.Current().Passphrase, "erste");
  EXPECT_EQ(key.Current().ChecksumInfix, "abc");

  // Opened to others after the first read: refused, not served from the last read.
  fs::permissions(path_, ownerOnly | fs::perms::group_read | fs::perms::others_read);
  try {
    key.Current();
    ADD_FAILURE() << "served a key file that others can read";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("Gruppe oder andere"), std::string::npos) << e.what();
    EXPECT_EQ(std::string(e.what()).find("erste"), std::string::npos) << e.what();
  }
  // Removing the group and other bits makes the same contents usable again.
  fs::permissions(path_, ownerOnly);
  EXPECT_EQ(key.Current().Passphrase, "erste");

  // The rewritten file has no ChecksumInfix, and the earlier abc must not survive.
  Write("[Secrets]\nPassphrase=die zweite\n", ownerOnly);
  EXPECT_EQ(key.Current().Passphrase, "die zweite");
  EXPECT_EQ(key.Current().ChecksumInfix, "");

  fs::remove(path_);
  EXPECT_THROW(key.Current(), std::runtime_error);
  // A file that appears again after a failed read is picked up, so the error does not stick.
  Write("[Secrets]\nPassphrase=dritte\n", ownerOnly);
  EXPECT_EQ(key.Current().Passphrase, "dritte");
}

TEST_F(KeyFile, RefusesAFileOfAnotherAccount) {
  // Giving the file to another uid needs root, so the test is skipped otherwise. The message must
  // name the uid found, 65534.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another account";
  Write("[Secrets]\nPassphrase=topsecret\n", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(chown(path_.c_str(), 65534, 65534), 0);
  try {
    ReadKeyFile(path_);
    ADD_FAILURE() << "accepted a file of uid 65534";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("gehört einem anderen Konto (uid 65534)"),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace hw
