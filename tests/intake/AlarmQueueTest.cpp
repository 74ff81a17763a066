// The queue for pager, serial and SDS alarms with real files and the test MariaDB made
// unreachable (a port where nothing listens) and reachable again: what is kept, in which order it
// is delivered, that nothing overtakes a waiting alarm, that a restart finds the queue, that an
// evaluation cut short is not repeated, that a full or unwritable queue is never silent, and that
// a folder turned read-only neither repeats nor loses an alarm (on a small disk of this test
// process's own mount namespace, tests/support/SmallDisk.h).
#include "intake/AlarmQueue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/DirectoryListing.h"
#include "tests/support/FileBytes.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TestKontext.h"

namespace hw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const TConnectionParams& Db() {
  static const TConnectionParams params = [] {
    TConnectionParams p = test::CreateTestDatabase("intake_alarmqueue");
    p.ReconnectBackoff = 0ms;
    return p;
  }();
  return params;
}

// Thrown by an evaluation to end the drain where the process would have ended; no
// std::exception, so nothing in the queue catches it.
struct TProcessEnds {};

class AlarmQueue : public ::testing::Test {
 protected:
  AlarmQueue() : k_(Db()) {}

  void DatabaseDown() {
    TConnectionParams down = Db();
    down.Port = 1;  // nothing listens there
    k_.database.SetParams(down);
    k_.database.Disconnect();
  }
  void DatabaseUp() { k_.database.SetParams(Db()); }

  fs::path Folder() const { return k_.folder / kAlarmQueueFolder; }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const TDirEntry& e : ListDirectory(Folder())) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
  }
  // The texts of the lines of `level` logged since the last call.
  std::vector<std::string> NewLinesOf(int level) {
    std::vector<std::string> texts;
    for (std::size_t i = seen_; i < k_.log.lines.size(); ++i) {
      if (k_.log.lines[i].first == level) texts.push_back(k_.log.lines[i].second);
    }
    seen_ = k_.log.lines.size();
    return texts;
  }

  test::TestKontext k_;
  std::vector<std::string> evaluated_;
  TEvaluatePocsag record_ = [this](const std::string& text) { evaluated_.push_back(text); };
  std::size_t seen_ = 0;
};

TEST_F(AlarmQueue, AlarmsWaitWhileTheDatabaseIsDownAndAreDeliveredInArrivalOrder) {
  TAlarmQueue queue(k_, record_);
  queue.Deliver("POCSAG", "vorher");
  EXPECT_EQ(evaluated_, std::vector<std::string>{"vorher"});
  EXPECT_EQ(queue.Waiting(), 0u);

  DatabaseDown();
  NewLinesOf(1);
  queue.Deliver("POCSAG", "eins");
  queue.Deliver("Comport", "zwei\r\nmit Zeilen\n");
  queue.Deliver("SDS", "");
  EXPECT_EQ(evaluated_.size(), 1u);
  EXPECT_EQ(Files(),
            (std::vector<std::string>{"00000000000000000001.alarm", "00000000000000000002.alarm",
                                      "00000000000000000003.alarm"}));
  EXPECT_EQ(test::FileBytes(Folder() / "00000000000000000002.alarm"),
            "Comport\nzwei\r\nmit Zeilen\n");
  EXPECT_EQ(NewLinesOf(1),
            (std::vector<std::string>{
                "Datenbank nicht erreichbar, Alarm über POCSAG wird zwischengespeichert "
                "(00000000000000000001.alarm): eins",
                "Datenbank nicht erreichbar, Alarm über Comport wird zwischengespeichert "
                "(00000000000000000002.alarm): zwei\r\nmit Zeilen\n",
                "Datenbank nicht erreichbar, Alarm über SDS wird zwischengespeichert "
                "(00000000000000000003.alarm): ",
            }));
  EXPECT_FALSE(queue.Drain());  // the timer's check: still no database
  EXPECT_EQ(queue.Waiting(), 3u);

  // Once the database answers, a new alarm does not overtake the waiting ones.
  DatabaseUp();
  queue.Deliver("POCSAG", "vier");
  EXPECT_EQ(evaluated_,
            (std::vector<std::string>{"vorher", "eins", "zwei\r\nmit Zeilen\n", "", "vier"}));
  EXPECT_EQ(NewLinesOf(1), (std::vector<std::string>{
                               "Zwischengespeicherter Alarm über POCSAG wird ausgewertet "
                               "(00000000000000000001.alarm): eins",
                               "Zwischengespeicherter Alarm über Comport wird ausgewertet "
                               "(00000000000000000002.alarm): zwei\r\nmit Zeilen\n",
                               "Zwischengespeicherter Alarm über SDS wird ausgewertet "
                               "(00000000000000000003.alarm): ",
                           }));
  EXPECT_TRUE(Files().empty());
  EXPECT_TRUE(queue.Drain());
}

// The evaluation ends the process with "eins" before it writes anything, and with "zwei" once
// it began to write.
TEST_F(AlarmQueue, ARestartFindsTheQueueAndRepeatsOnlyAnEvaluationThatWroteNothing) {
  DatabaseDown();
  {
    TAlarmQueue before(k_, record_);
    for (const char* text : {"eins", "zwei", "drei"}) before.Deliver("POCSAG", text);
  }
  // After the restart, the numbers go on after the waiting alarms.
  const auto endingAt = [&](const std::string& ending, bool written) {
    return [&, ending, written](const std::string& text) {
      evaluated_.push_back(text);
      if (text != ending) return;
      if (written) k_.kontext.VorDemSchreiben();
      throw TProcessEnds{};
    };
  };
  TAlarmQueue queue(k_, endingAt("eins", false));
  queue.Deliver("SDS", "vier");
  EXPECT_EQ(Files().back(), "00000000000000000004.alarm");

  DatabaseUp();
  EXPECT_THROW(queue.Drain(), TProcessEnds);
  EXPECT_EQ(Files(),
            (std::vector<std::string>{"00000000000000000001.alarm", "00000000000000000002.alarm",
                                      "00000000000000000003.alarm", "00000000000000000004.alarm"}));
  TAlarmQueue second(k_, endingAt("zwei", true));
  EXPECT_THROW(second.Drain(), TProcessEnds);
  EXPECT_EQ(evaluated_, (std::vector<std::string>{"eins", "eins", "zwei"}));
  EXPECT_EQ(Files(),
            (std::vector<std::string>{"00000000000000000002.started", "00000000000000000003.alarm",
                                      "00000000000000000004.alarm"}));

  // The service starts again; the timer delivers what waits.
  NewLinesOf(1);
  TAlarmQueue after(k_, record_);
  EXPECT_TRUE(after.Drain());
  EXPECT_EQ(evaluated_, (std::vector<std::string>{"eins", "eins", "zwei", "drei", "vier"}));
  const std::vector<std::string> unterbrochen = NewLinesOf(1);
  ASSERT_FALSE(unterbrochen.empty());
  EXPECT_EQ(unterbrochen.front(),
            "Die Auswertung des zwischengespeicherten Alarms über POCSAG wurde durch ein Ende des "
            "Dienstes unterbrochen; er wird nicht erneut ausgewertet, bitte den Einsatz prüfen "
            "(00000000000000000002.started): zwei");
  EXPECT_TRUE(Files().empty());
}

TEST_F(AlarmQueue, AnAlarmThatCannotBeKeptIsLoggedWithItsText) {
  DatabaseDown();
  // The bound: the third alarm finds two waiting.
  TAlarmQueue queue(k_, record_, 2);
  queue.Deliver("POCSAG", "eins");
  queue.Deliver("POCSAG", "zwei");
  NewLinesOf(0);
  queue.Deliver("Comport", "drei");
  EXPECT_EQ(NewLinesOf(0),
            std::vector<std::string>{"Zwischenspeicher für Alarme ist voll (2 Dateien in " +
                                     Folder().string() +
                                     "), Alarm über Comport kann nicht ausgewertet werden: drei"});
  EXPECT_EQ(queue.Waiting(), 2u);

  // A queue folder that cannot be made.
  fs::remove_all(Folder());
  test::PutFileBytes(Folder(), "kein Ordner");
  queue.Deliver("SDS", "vier");
  // The drain before it fails on the folder too; the alarm's own line carries its text.
  const std::vector<std::string> lines = NewLinesOf(0);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("Alarm über SDS konnte nicht ausgewertet oder zwischengespeichert "
                               "werden (",
                               0),
            0u)
      << lines.back();
  EXPECT_TRUE(lines.back().ends_with("): vier")) << lines.back();
  EXPECT_TRUE(evaluated_.empty());
}

TEST_F(AlarmQueue, AnUnreadableFileIsSetAsideAndHoldsUpNothing) {
  DatabaseDown();
  TAlarmQueue queue(k_, record_);
  queue.Deliver("POCSAG", "eins");
  queue.Deliver("POCSAG", "zwei");
  fs::resize_file(Folder() / "00000000000000000001.alarm", (16 << 20) + 1);
  DatabaseUp();
  NewLinesOf(0);
  EXPECT_TRUE(queue.Drain());
  EXPECT_EQ(evaluated_, std::vector<std::string>{"zwei"});
  EXPECT_EQ(Files(), std::vector<std::string>{"00000000000000000001.alarm.unlesbar"});
  EXPECT_EQ(NewLinesOf(0).size(), 1u);
}

// Files that cannot be removed after their alarms were evaluated: each alarm is evaluated once,
// however often the queue is worked off, and a new alarm is evaluated at once instead of being
// kept (which the folder would refuse too) behind them.
TEST_F(AlarmQueue, AFolderTurnedReadOnlyRepeatsNoAlarmAndLosesNone) {
  fs::create_directories(Folder());
  test::TSmallDisk disk(Folder(), 512 * 1024);
  DatabaseDown();
  TAlarmQueue queue(k_, record_);
  queue.Deliver("POCSAG", "eins");
  queue.Deliver("Comport", "zwei");
  DatabaseUp();
  disk.SetReadOnly(true);
  NewLinesOf(0);
  EXPECT_TRUE(queue.Drain());
  queue.Deliver("SDS", "drei");
  EXPECT_TRUE(queue.Drain());
  EXPECT_EQ(evaluated_, (std::vector<std::string>{"eins", "zwei", "drei"}));
  const std::vector<std::string> lines = NewLinesOf(0);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines.front(),
            "Zwischengespeicherter Alarm 00000000000000000001.alarm ist erledigt, kann aber nicht "
            "entfernt werden (Read-only file system); er wird nicht erneut ausgewertet.");

  disk.SetReadOnly(false);
  EXPECT_TRUE(queue.Drain());
  EXPECT_TRUE(Files().empty());
  EXPECT_EQ(evaluated_.size(), 3u);
}

}  // namespace
}  // namespace hw
