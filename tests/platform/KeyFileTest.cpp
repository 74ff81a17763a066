#include "platform/KeyFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace hw {
namespace {

namespace fs = std::filesystem;

class KeyFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("hw_keyfile_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = dir_ / "halvoranwache.key";
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Write(const std::string& text, fs::perms perms) {
    std::ofstream(path_, std::ios::binary) << text;
    fs::permissions(path_, perms);
  }
  fs::path dir_, path_;
};

TEST_F(KeyFile, ReadsBothSecretsFromAnOwnerOnlyFile) {
  Write("; secrets\r\n[Secrets]\r\nPassphrase=abc=def;ghi\r\nChecksumInfix=#q!\r\n",
        fs::perms::owner_read | fs::perms::owner_write);
  const TSecrets s = ReadKeyFile(path_);
  EXPECT_EQ(s.Passphrase, "abc=def;ghi");
  EXPECT_EQ(s.ChecksumInfix, "#q!");
  Write("[Secrets]\nPassphrase=x\n", fs::perms::owner_read);
  EXPECT_EQ(ReadKeyFile(path_).ChecksumInfix, "");
}

TEST_F(KeyFile, RefusesMissingOrOpenFilesWithoutShowingTheSecret) {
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

TEST_F(KeyFile, RefusesAFileOfAnotherAccount) {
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
