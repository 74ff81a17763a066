// Full and read-only disks under the running service: the disk of the archive folders "old" full,
// and the disk of the program folder, which holds the log, full or read-only. Alarms still become
// incidents, each once; what cannot be written is said in the log, and what the log cannot take
// on standard error. The disks are small tmpfs mounts in this test process's own mount namespace
// (tests/support/SmallDisk.h).
#include <gtest/gtest.h>
#include <signal.h>

#include <asio/io_context.hpp>

#include <filesystem>
#include <memory>
#include <string>

#include "service/mdlserver.h"
#include "tests/faults/ScenarioSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Mailbox.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDb.h"

namespace hw {
namespace {

namespace fs = std::filesystem;
using test::Count;
using test::FindLog;
using test::LogTexts;
using test::RunUntil;

constexpr std::size_t kSmallDisk = 512 * 1024;

class Disk : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new TConnectionParams(test::CreateTestDatabase("faults_disk", true));
  }
  static void TearDownTestSuite() { delete db_; }

  static TConnectionParams* db_;
  asio::io_context io_;
};
TConnectionParams* Disk::db_ = nullptr;

// A file that cannot be moved into "old" stays in the watched directory, listed, and is not taken
// again; the mail whose archive cannot be written is taken over and deleted all the same.
TEST_F(Disk, FullArchiveFoldersCostTheArchivesButNoAlarm) {
  test::TTestMailbox mailbox("faults_old_full");
  test::TServiceHome home(*db_, test::FreePort(),
                          test::Pop3Section(mailbox.User(), test::DovecotPop3Port()) +
                              "[Checkdir]\nAktiv=1\nDir=eingang\n");
  test::PutAlarmRules(home);
  const fs::path dir = home.Path() / "eingang";
  fs::create_directories(dir / "old");
  fs::create_directory(home.Path() / "old");
  test::TSmallDisk dirOld(dir / "old", kSmallDisk);
  test::TSmallDisk mailOld(home.Path() / "old", kSmallDisk);
  dirOld.Fill();
  mailOld.Fill();
  TSystemClock clock;
  TQANeinsatzservice service(io_, home.Path(), test::BinaryDir(), clock, test::QuickTimings());
  ASSERT_TRUE(service.ServiceStart());
  const auto log = [&] { return test::FileBytes(home.Log()); };

  test::PutFileBytes(dir / "a.txt", test::TextAlarm("ZA-F"));
  mailbox.Deliver(test::MailWith(test::TextAlarm("ZA-M")));
  ASSERT_TRUE(RunUntil(io_, [&] {
    return test::IncidentsByMarker(*db_, "ZA-").size() == 2 && mailbox.Count() == 0;
  })) << log();
  // A second file: the passes go on, and the first file stays where it is, unread.
  test::PutFileBytes(dir / "b.txt", test::TextAlarm("ZA-G"));
  ASSERT_TRUE(RunUntil(io_, [&] {
    return Count(log(), "Fehler beim Verschieben der Datei! (No space left on device)") == 2;
  })) << log();
  service.ServiceStop();

  EXPECT_EQ(test::IncidentsByMarker(*db_, "ZA-"), test::Once({"ZA-F", "ZA-G", "ZA-M"})) << log();
  EXPECT_TRUE(fs::exists(dir / "a.txt"));
  EXPECT_TRUE(fs::exists(dir / "b.txt"));
  // A copy the full disk broke off is not left behind in the archive.
  EXPECT_FALSE(fs::exists(dir / "old" / "a.txt"));
  EXPECT_FALSE(fs::exists(dir / "old" / "b.txt"));
  EXPECT_TRUE(FindLog(LogTexts(home.Log()), "Mail konnte nicht archiviert werden: ")) << log();
}

// The program folder's disk full, or turned read-only, while the service runs and a new day
// begins (the log moves the day's file away and opens a fresh one): the log's lines go to
// standard error with the reason, every channel still takes its alarms (the directory, both
// mailboxes, SDS), each once, even when the mail runs cannot write down what they forget, and the
// log takes its lines again once the disk can be written.
TEST_F(Disk, TheServiceGoesOnWhenTheLogsDiskCannotBeWrittenAndSaysSoOnStandardError) {
  struct Case {
    const char* what;
    bool full;  // else read-only
    const char* reason;
  };
  const Case cases[] = {{"voll", true, "No space left on device"},
                        {"schreibgeschützt", false, "Read-only file system"}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string prefix = "ZL" + std::to_string(++n) + "-";
    test::TTestMailbox mailbox("faults_log_disk_" + std::to_string(n));
    test::TTestMailbox inbox("faults_log_disk_imap_" + std::to_string(n));
    test::TempDir eingang;
    const int simPort = test::FreePort();
    test::TServiceHome home(*db_, simPort,
                            test::Pop3Section(mailbox.User(), test::DovecotPop3Port()) +
                                test::ImapSection(inbox.User()) + "[Checkdir]\nAktiv=1\nDir=" +
                                eingang.path().string() + "\n[CheckSDS]\nAktiv=1\nAbsender=4711\n");
    test::PutAlarmRules(home);
    test::TSmallDisk disk(home.Path(), kSmallDisk);
    const auto sim = test::StartSim(home, simPort);
    test::FakeClock clock(MakeLocalDateTime(2024, 12, 16, 23, 59, 50));
    TQANeinsatzservice service(io_, home.Path(), test::BinaryDir(), clock, test::QuickTimings());
    ASSERT_TRUE(service.ServiceStart());
    ASSERT_TRUE(RunUntil(io_, [&] {
      return FindLog(LogTexts(home.Log()), "Verbunden mit QAN-Server.").has_value();
    })) << test::FileBytes(home.Log());

    // Handled ids of mails that are gone from both mailboxes, next to an id of a mailbox used
    // before: the runs drop the gone ones from files they then cannot write (an empty file would
    // need no space).
    const std::string before = "pop.example.org:110/frueher\tnoch-da\n";
    test::PutFileBytes(home.Path() / "pop3erledigt.dat",
                       before + "127.0.0.1:" + std::to_string(test::DovecotPop3Port()) + "/" +
                           mailbox.User() + "\tlaengst-geloescht\n");
    test::PutFileBytes(home.Path() / "imaperledigt.dat",
                       before + "127.0.0.1:" + std::to_string(test::DovecotImapPort()) + "/" +
                           inbox.User() + "\t1.999999\n");

    // From here on no assertion may end the test before standard error is released.
    testing::internal::CaptureStderr();
    if (c.full) {
      disk.Fill();
    } else {
      disk.SetReadOnly(true);
    }
    clock.Set(MakeLocalDateTime(2024, 12, 17, 0, 0, 5));
    test::PutFileBytes(eingang / "a.txt", test::TextAlarm(prefix + "F"));
    mailbox.Deliver(test::MailWith(test::TextAlarm(prefix + "M")));
    inbox.Deliver(test::MailWith(test::TextAlarm(prefix + "I")));
    {
      TDatabase db(*db_, test::TestClock());
      db.Connect();
      db.Execute("INSERT INTO MESSAGING (TYP,ABSENDER,INHALT) VALUES ('T','4711',:t)",
                 {{"t", test::PagerAlarm(prefix + "S")}});
    }
    sim->Signal(SIGUSR1);
    const bool taken = RunUntil(io_, [&] {
      return test::IncidentsByMarker(*db_, prefix).size() == 4 && mailbox.Count() == 0 &&
             inbox.Count() == 0;
    });
    if (c.full) {
      disk.Free();
    } else {
      disk.SetReadOnly(false);
    }
    test::PutFileBytes(eingang / "b.txt", test::TextAlarm(prefix + "G"));
    const bool goesOn =
        RunUntil(io_, [&] { return test::IncidentsByMarker(*db_, prefix).size() == 5; });
    service.ServiceStop();
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(taken) << err;
    EXPECT_TRUE(goesOn) << err;
    EXPECT_EQ(test::IncidentsByMarker(*db_, prefix),
              test::Once({prefix + "F", prefix + "M", prefix + "I", prefix + "S", prefix + "G"}))
        << err;
    EXPECT_EQ(Count(err, "Log-Datei nicht beschreibbar, Einträge folgen hier: "), 1u) << err;
    EXPECT_GE(Count(err, "Erledigte Mails nicht aktualisiert: "), 2u) << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    EXPECT_NE(err.find("Hinweis | Neue Datei gefunden. (a.txt)"), std::string::npos) << err;
    EXPECT_EQ(Count(err, "Log-Datei wieder beschreibbar."), 1u) << err;
    EXPECT_TRUE(FindLog(LogTexts(home.Log()), "Neue Datei gefunden. (b.txt)"))
        << test::FileBytes(home.Log());
  }
}

}  // namespace
}  // namespace hw
