/*
 * Checks TLogFile end to end against a temporary folder and a fake clock. It covers the line shape
 * and level column, level filtering, argument formatting, and what happens when opening or writing
 * fails. It also covers how rotation at start and at the first entry of a new day moves the live
 * file. The fixture's clock stands on 16.12.2024, so rotated names carry 2024_12_16 unless a test
 * moves the clock. Most tests read the written file back as lines or raw bytes, and the last one
 * overrides WriteEntry to catch entries before any file is involved.
 */
#include "service/LogFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/TextFile.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"

namespace hw {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;
using std::chrono::seconds;
using test::FileBytes;
using test::PutFileBytes;

class LogFileTest : public ::testing::Test {
 protected:
  // Declared before live_ and old_, which are built from it; members are initialised in
  // declaration order, so moving it below them would join paths onto a folder not yet made.
  test::TempDir dir_;
  fs::path live_ = dir_ / "halvoranwache.log";
  fs::path old_ = dir_ / "Logs";
  // The 999 ms never show: the time column reads 08:37:05, so milliseconds are cut off, not
  // rounded up to 08:37:06.
  test::FakeClock clock_{MakeLocalDateTime(2024, 12, 16, 8, 37, 5, 999)};

  std::vector<std::string> Lines(const fs::path& file) const { return ReadTextLines(file); }

  // The log as the service sets it up: old files in Logs, both rotations, level 7.
  void OpenServiceLog(TLogFile& log) {
    log.SetFolderOldLogFiles(old_);
    log.SetRotateLogFileDaily(true);
    log.SetRotateLogFileAtStart(true);
    // The settings come before Open because opening already performs the rotation at start; set
    // afterwards, they would miss the file left by the previous run.
    log.Open(live_, 7);
  }
};

TEST_F(LogFileTest, WritesTheLineShapeWithAFixedLevelColumn) {
  // Level 9 lets every named level through. -1 has no name and shows as "?", and each label is
  // padded to the width of EMERGENCY so the text column lines up.
  TLogFile log(clock_, live_, 9, logrotNone);
  for (int level = -1; level <= 10; ++level) log.Add(level, "Halvoranwache gestartet.");
  const std::vector<std::string> want = {
      "16.12.24 | 08:37:05 | ?         | Halvoranwache gestartet.",
      "16.12.24 | 08:37:05 | EMERGENCY | Halvoranwache gestartet.",
      "16.12.24 | 08:37:05 | ALERT     | Halvoranwache gestartet.",
      "16.12.24 | 08:37:05 | CRITICAL  | Halvoranwache gestartet.",
      "16.12.24 | 08:37:05 | FEHLER    | Halvoranwache gestartet.",
      "16.12.24 | 08:37:05 | Warnung   | Halvoranwache gestartet.",
      "16.12.24 | 08:37:05 | Hinweis   | Halvoranwache gestartet.",
      "16.12.24 | 08:37:05 | Info      | Halvoranwache gestartet.",
      "16.12.24 | 08:37:05 | Debug     | Halvoranwache gestartet.",
      "16.12.24 | 08:37:05 | Debug 1   | Halvoranwache gestartet.",
      "16.12.24 | 08:37:05 | Debug 2   | Halvoranwache gestartet.",
  };  // level 10 is above the configured 9
  EXPECT_EQ(Lines(live_), want);
  // The first CR LF sits at exactly the first line's length, so nothing stands between a line's
  // text and its end.
  EXPECT_EQ(FileBytes(live_).find("\r\n"), want[0].size());  // CR LF line ends
}

TEST_F(LogFileTest, ShowsControlCharactersByName) {
  TLogFile log(clock_, live_, 5, logrotNone);
  clock_.Set(MakeLocalDateTime(2025, 1, 2, 3, 4, 5));
  // Each control byte becomes its name in angle brackets, the CR LF inside the text included, so
  // one entry stays one line; DEL passes unchanged.
  log.Add(5, "Zeile1\r\nZeile2\tEnde\x7f");
  // The literal is split after \x02 because the hex escape would otherwise swallow the following
  // E; the expected bytes are split after \xDF for the same reason.
  log.Add(5,
          "\x02"
          "ENQ:\x05 Straße €");
  // ß and € come out as one byte each, not as multi-byte UTF-8.
  EXPECT_EQ(FileBytes(live_),
            "02.01.25 | 03:04:05 | Hinweis   | Zeile1<CR><LF>Zeile2<HT>Ende\x7f\r\n"
            "02.01.25 | 03:04:05 | Hinweis   | <STX>ENQ:<ENQ> Stra\xDF"
            "e \x80\r\n");

  std::string all;
  for (int c = 0; c < 32; ++c) all += static_cast<char>(c);
  // All 32 codes below space are named; space, ~ and DEL are left as they are.
  EXPECT_EQ(TQANLogFileBasics::ReplaceNotPrintableChars(all + " ~\x7f"),
            "<NUL><SOH><STX><ETX><EOT><ENQ><ACK><BEL><BS><HT><LF><VT><FF><CR><SO><SI><DLE><DC1>"
            "<DC2><DC3><DC4><NAK><SYN><ETB><CAN><EM><SUB><ESC><FS><GS><RS><US> ~\x7f");
}

TEST_F(LogFileTest, WritesLevelsUpToTheConfiguredOne) {
  TLogFile log(clock_, live_, 5, logrotNone);
  log.Add(5, "gleich");
  log.Add(6, "darueber");
  log.SetLogLevel(6);
  log.Add(6, "jetzt");
  ASSERT_EQ(Lines(live_).size(), 2u);
  EXPECT_TRUE(Lines(live_)[0].ends_with("| gleich"));
  EXPECT_TRUE(Lines(live_)[1].ends_with("| jetzt"));
}

TEST_F(LogFileTest, FormatsArgumentsAndNeverRaisesAFormatError) {
  TLogFile log(clock_, live_, 7, logrotNone);
  log.Add(0, "Halvoranwache konnte nicht gestartet werden! (%s)", {"keine Datenbank"});
  // A %d fed with a string does not throw. The entry is still written, showing the unfilled
  // pattern followed by a bracketed Formatfehler note.
  EXPECT_NO_THROW(log.Add(3, "Einsatz %d", {"kein Integer"}));
  const auto lines = Lines(live_);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "16.12.24 | 08:37:05 | EMERGENCY | Halvoranwache konnte nicht gestartet werden! "
            "(keine Datenbank)");
  EXPECT_TRUE(lines[1].starts_with("16.12.24 | 08:37:05 | FEHLER    | Einsatz %d [Formatfehler"))
      << lines[1];
}

TEST_F(LogFileTest, WriteErrorsAreSwallowed) {
  struct stat st {};
  // /dev/full fails every write for lack of space, which gives a write error without filling a
  // disk.
  if (::stat("/dev/full", &st) != 0) GTEST_SKIP() << "no /dev/full";
  TLogFile log(clock_);
  log.SetRotateLogFileAtStart(false);  // never move a device file
  log.Open("/dev/full", 7);
  EXPECT_NO_THROW(log.Add(5, "geht ins Leere"));
  // A failed write does not close the log.
  EXPECT_TRUE(log.Started());
}

TEST_F(LogFileTest, OpenFailuresReachTheCallerEveryTime) {
  PutFileBytes(dir_ / "datei", "kein Ordner");
  struct Case {
    fs::path live, old;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"", "", "Keine Log-Datei vorhanden."},
      {dir_ / "datei" / "sub" / "x.log", "",
       "Verzeichnis für die Log-Datei kann nicht erstellt werden."},
      {live_, dir_ / "datei" / "Logs",
       "Verzeichnis für rotierte Log-Dateien kann nicht erstellt werden."},
  };
  for (const auto& c : cases) {
    TLogFile log(clock_);
    // Add opens implicitly. A failed open throws to the caller on every attempt, not only the
    // first, and the log stays not started.
    log.SetDateiname(c.live);
    log.SetFolderOldLogFiles(c.old);
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        log.Add(5, "Eintrag");
        ADD_FAILURE() << "no exception for " << c.message;
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), c.message);
      }
      EXPECT_FALSE(log.Started());
    }
    EXPECT_THROW(log.Open(), std::runtime_error);
  }
  // Even in the third case, whose live path itself is usable, the failed open leaves no live file
  // behind.
  EXPECT_FALSE(fs::exists(live_));
}

TEST_F(LogFileTest, FileNameCanOnlyChangeWhileClosed) {
  TLogFile log(clock_, live_, 5, logrotNone);
  try {
    log.SetDateiname(dir_ / "anders.log");
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Eigenschaft kann nur bei geschlossener Log-Datei geändert werden");
  }
  EXPECT_EQ(log.Dateiname(), live_);
  log.Close();
  log.SetDateiname(dir_ / "anders.log");
  log.Add(5, "x");  // opens again implicitly
  EXPECT_TRUE(fs::exists(dir_ / "anders.log"));
}

TEST_F(LogFileTest, OpeningMovesThePreviousFileToNumberedLastlogNames) {
  const std::vector<std::string> runs = {"Lauf 1", "Lauf 2", "Lauf 3", "Lauf 4"};
  for (const auto& run : runs) {
    TLogFile log(clock_);
    OpenServiceLog(log);
    log.Add(5, run);
  }
  // The first move takes the plain name stem_date.lastlog; when that is taken, _#001, then _#002,
  // is appended. The stem is the live name without .log, and the date is the clock's day.
  const std::vector<std::pair<const char*, const char*>> moved = {
      {"halvoranwache_2024_12_16.lastlog", "Lauf 1"},
      {"halvoranwache_2024_12_16_#001.lastlog", "Lauf 2"},
      {"halvoranwache_2024_12_16_#002.lastlog", "Lauf 3"},
  };
  for (const auto& [name, run] : moved) {
    const auto lines = Lines(old_ / name);
    ASSERT_EQ(lines.size(), 1u) << name;
    EXPECT_TRUE(lines[0].ends_with(run)) << name;
  }
  ASSERT_EQ(Lines(live_).size(), 1u);
  EXPECT_TRUE(Lines(live_)[0].ends_with("Lauf 4"));
}

TEST_F(LogFileTest, WithoutOldFilesFolderRotatedFilesStayBesideTheLiveFile) {
  PutFileBytes(live_, "alt\r\n");
  // logrotStartup in the constructor opens at once, so the existing file is moved before the
  // constructor returns; with no old-files folder it lands in the live file's own folder.
  TLogFile log(clock_, live_, 5, logrotStartup | logrotDaily);
  EXPECT_EQ(FileBytes(dir_ / "halvoranwache_2024_12_16.lastlog"), "alt\r\n");
  clock_.Advance(hours(24));
  // A day later the first entry moves the live file, again beside itself, to the previous day's
  // .log name and starts a fresh file.
  log.Add(5, "neuer Tag");
  EXPECT_TRUE(fs::exists(dir_ / "halvoranwache_2024_12_16.log"));
  EXPECT_EQ(Lines(live_).size(), 1u);
}

TEST_F(LogFileTest, FirstEntryOfANewDayMovesTheFileToYesterdaysName) {
  struct Case {
    LocalDateTime opened, next;
    const char* dailyName;
  };
  const std::vector<Case> cases = {
      {MakeLocalDateTime(2024, 12, 16, 23, 59, 59), MakeLocalDateTime(2024, 12, 17, 0, 0, 1),
       "halvoranwache_2024_12_16.log"},
      // After a silent week the name is the day before the first new entry.
      {MakeLocalDateTime(2024, 12, 1, 12), MakeLocalDateTime(2024, 12, 8, 9, 30),
       "halvoranwache_2024_12_07.log"},
      {MakeLocalDateTime(2024, 2, 29, 18), MakeLocalDateTime(2024, 3, 1, 6),
       "halvoranwache_2024_02_29.log"},
  };
  for (const auto& c : cases) {
    // The fixture's files outlive each loop pass, so every case starts with no Logs folder and no
    // live file.
    fs::remove_all(old_);
    fs::remove(live_);
    clock_.Set(c.opened);
    TLogFile log(clock_);
    OpenServiceLog(log);
    log.Add(5, "vorher");
    clock_.Set(c.next);
    log.Add(8, "gefiltert");  // filtered entries never rotate
    EXPECT_FALSE(fs::exists(old_ / c.dailyName));
    // The first entry actually written on the new day triggers the move and then goes into the
    // fresh file.
    log.Add(5, "nachher");
    const auto rotated = Lines(old_ / c.dailyName);
    ASSERT_EQ(rotated.size(), 1u) << c.dailyName;
    EXPECT_TRUE(rotated[0].ends_with("| vorher"));
    const auto fresh = Lines(live_);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_TRUE(fresh[0].ends_with("| nachher"));
    log.Add(5, "gleicher Tag");
    EXPECT_EQ(Lines(live_).size(), 2u);  // no second rotation on the same day
  }
}

TEST_F(LogFileTest, ExistingDailyTargetSendsTheFileToATodaysLastlogName) {
  clock_.Set(MakeLocalDateTime(2024, 12, 16, 22, 0));
  TLogFile log(clock_);
  OpenServiceLog(log);
  log.Add(5, "vorher");
  PutFileBytes(old_ / "halvoranwache_2024_12_16.log", "schon da\r\n");
  clock_.Set(MakeLocalDateTime(2024, 12, 17, 0, 5));
  log.Add(5, "nachher");
  EXPECT_EQ(FileBytes(old_ / "halvoranwache_2024_12_16.log"), "schon da\r\n");
  // Instead the file goes to a .lastlog name dated 2024_12_17, the day of the new entry.
  const auto lastlog = Lines(old_ / "halvoranwache_2024_12_17.lastlog");
  ASSERT_EQ(lastlog.size(), 1u);
  EXPECT_TRUE(lastlog[0].ends_with("| vorher"));
  ASSERT_EQ(Lines(live_).size(), 1u);
  EXPECT_TRUE(Lines(live_)[0].ends_with("| nachher"));
}

TEST_F(LogFileTest, DailyRotationIsOffByDefault) {
  TLogFile log(clock_, live_, 5, logrotNone);
  log.Add(5, "heute");
  clock_.Advance(hours(48));
  log.Add(5, "uebermorgen");
  EXPECT_EQ(Lines(live_).size(), 2u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

TEST_F(LogFileTest, RotationMovesAcrossFileSystems) {
  // /dev/shm is normally a tmpfs, so a move there cannot be a plain rename.
  if (!test::OnOtherFileSystems(dir_.path(), "/dev/shm"))
    GTEST_SKIP() << "no second file system at /dev/shm";
  const test::TempDir otherDir("/dev/shm");
  const fs::path& other = otherDir.path();
  PutFileBytes(live_, "vom letzten Lauf\r\n");
  {
    TLogFile log(clock_);
    log.SetFolderOldLogFiles(other);
    // Only the old-files folder is set, yet opening still moves the previous file: rotation at
    // start is on unless switched off.
    log.Open(live_, 5);
    log.Add(5, "neu");
  }
  EXPECT_EQ(FileBytes(other / "halvoranwache_2024_12_16.lastlog"), "vom letzten Lauf\r\n");
  EXPECT_EQ(Lines(live_).size(), 1u);
}

// A log whose entries go somewhere else: both forms of Add end in WriteEntry.
class RecordingLog : public TLogFile {
 public:
  using TLogFile::TLogFile;
  std::vector<std::pair<int, std::string>> entries;

 protected:
  // Takes over the file write, so nothing is opened and no file name is needed.
  void WriteEntry(int level, std::string_view text) override { entries.emplace_back(level, text); }
};

TEST_F(LogFileTest, BothAddFormsEndInWriteEntry) {
  RecordingLog log(clock_);
  log.Add(3, "eins");
  // Arguments of different types in one list: a string for %s and an int for %d.
  log.Add(7, "Einsatz %s, %d Fahrzeuge", {"4711", 3});
  EXPECT_EQ(log.entries, (std::vector<std::pair<int, std::string>>{
                             {3, "eins"}, {7, "Einsatz 4711, 3 Fahrzeuge"}}));
  // No file name was ever set, yet nothing threw, so opening happens only on the writing path that
  // WriteEntry replaces.
  EXPECT_FALSE(log.Started());
}

}  // namespace
}  // namespace hw
