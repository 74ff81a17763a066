// The file of handled mails against files it cannot use: it must never end a mail run, since an
// exception there would hold back every mail alarm until someone mends the file.
#include "intake/MailErledigt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/FileBytes.h"
#include "tests/support/RecordingLog.h"
#include "tests/support/TempDir.h"

namespace hw {
namespace {

namespace fs = std::filesystem;

TEST(MailErledigt, AFileThatCannotBeReadOrWrittenIsLoggedAndEndsNothing) {
  test::TempDir dir;
  test::RecordingLog log;
  // A folder where the file belongs: neither read nor replaced.
  fs::create_directory(dir / "pop3erledigt.dat");
  TMailErledigt erledigt(log, dir / "pop3erledigt.dat", "127.0.0.1:110/alarm");
  erledigt.Add("uid-1");
  EXPECT_TRUE(erledigt.Contains("uid-1"));  // the run still knows it
  erledigt.Forget({"uid-1"});
  EXPECT_FALSE(erledigt.Contains("uid-1"));
  ASSERT_EQ(log.lines.size(), 3u) << ::testing::PrintToString(log.Texts());
  EXPECT_EQ(log.lines[0].first, 3);
  EXPECT_TRUE(log.lines[0].second.starts_with("Erledigte Mails nicht gelesen: "))
      << log.lines[0].second;
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(log.lines[i].first, 3);
    EXPECT_TRUE(log.lines[i].second.starts_with("Erledigte Mails nicht aktualisiert: "))
        << log.lines[i].second;
  }
}

}  // namespace
}  // namespace hw
