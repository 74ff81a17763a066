// The service killed with SIGKILL in the middle of a batch of files and of mails, and started
// again: every alarm of the batch becomes exactly one incident. The administrator's SQL of every
// alarm sleeps a while after its incident was written, so the kill falls between the incident and
// the file's move or the mail's deletion, where only a record made before the evaluation tells the
// restarted service that the alarm was taken over already.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "tests/faults/ScenarioSupport.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Mailbox.h"
#include "tests/support/TestDb.h"

namespace hw {
namespace {

namespace fs = std::filesystem;

constexpr int kBatch = 5;

class Kill : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new TConnectionParams(test::CreateTestDatabase("faults_kill", true));
  }
  static void TearDownTestSuite() { delete db_; }

  // The markers of the batch: prefix and 1 to kBatch.
  static std::map<std::string, int> Batch(const std::string& prefix) {
    std::map<std::string, int> markers;
    for (int i = 1; i <= kBatch; ++i) markers[prefix + std::to_string(i)] = 1;
    return markers;
  }

  // Starts the service on `home`, waits until `killAt` incidents of `prefix` exist, kills it, and
  // starts it again. Returns the second service.
  static std::unique_ptr<test::TChild> KillAndRestart(const test::TServiceHome& home,
                                                      const std::string& prefix,
                                                      std::size_t killAt) {
    auto service = test::StartService(home, "Halvoranwache gestartet.");
    EXPECT_TRUE(test::WaitUntil([&] {
      return test::IncidentsByMarker(*db_, prefix).size() >= killAt;
    })) << test::FileBytes(home.Log());
    service->Signal(SIGKILL);
    EXPECT_EQ(service->Wait(), 128 + SIGKILL);
    return test::StartService(home, "Halvoranwache gestartet.");
  }

  // How many alarms the restarted service names as cut short by the end of the one before: the
  // kill has to fall into the evaluation of exactly one.
  static std::size_t Interrupted(const test::TServiceHome& home) {
    return test::Count(test::FileBytes(home.Log()), "durch ein Ende des Dienstes unterbrochen");
  }

  static void PutSlowRules(const test::TServiceHome& home) {
    test::PutAlarmRules(home);
    test::PutFileBytes(home.Path() / "sql.txt", "DO SLEEP(0.5)\r\n");
  }

  static TConnectionParams* db_;
};
TConnectionParams* Kill::db_ = nullptr;

TEST_F(Kill, AFileBatchKilledHalfWayIsTakenOverOnceAfterTheRestart) {
  test::TServiceHome home(*db_, test::FreePort(), "[Checkdir]\nAktiv=1\nDir=eingang\n");
  PutSlowRules(home);
  const fs::path dir = home.Path() / "eingang";
  fs::create_directory(dir);
  for (int i = 1; i <= kBatch; ++i) {
    test::PutFileBytes(dir / ("alarm" + std::to_string(i) + ".txt"),
                       test::TextAlarm("ZK-F" + std::to_string(i)));
  }
  const auto service = KillAndRestart(home, "ZK-F", 3);
  EXPECT_TRUE(test::WaitUntil([&] {
    for (int i = 1; i <= kBatch; ++i) {
      if (!fs::exists(dir / "old" / ("alarm" + std::to_string(i) + ".txt"))) return false;
    }
    return true;
  })) << test::FileBytes(home.Log());
  service->Signal(SIGTERM);
  EXPECT_EQ(service->Wait(), 0);
  EXPECT_EQ(test::IncidentsByMarker(*db_, "ZK-F"), Batch("ZK-F")) << test::FileBytes(home.Log());
  EXPECT_EQ(Interrupted(home), 1u) << test::FileBytes(home.Log());
}

TEST_F(Kill, AMailBatchKilledHalfWayIsTakenOverOnceAfterTheRestart) {
  struct Case {
    const char* what;
    std::string (*section)(const test::TTestMailbox& mailbox);
  };
  const Case cases[] = {
      {"POP3",
       [](const test::TTestMailbox& m) {
         return test::Pop3Section(m.User(), test::DovecotPop3Port());
       }},
      {"IMAP", [](const test::TTestMailbox& m) { return test::ImapSection(m.User()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string prefix = std::string("ZK-") + c.what + "-";
    test::TTestMailbox mailbox(std::string("faults_kill_") + c.what);
    test::TServiceHome home(*db_, test::FreePort(), c.section(mailbox));
    PutSlowRules(home);
    for (int i = 1; i <= kBatch; ++i) {
      mailbox.Deliver(test::MailWith(test::TextAlarm(prefix + std::to_string(i))));
    }
    const auto service = KillAndRestart(home, prefix, 3);
    EXPECT_TRUE(test::WaitUntil([&] { return mailbox.Count() == 0; }))
        << test::FileBytes(home.Log());
    service->Signal(SIGTERM);
    EXPECT_EQ(service->Wait(), 0);
    EXPECT_EQ(test::IncidentsByMarker(*db_, prefix), Batch(prefix)) << test::FileBytes(home.Log());
    EXPECT_EQ(Interrupted(home), 1u) << test::FileBytes(home.Log());
  }
}

}  // namespace
}  // namespace hw
