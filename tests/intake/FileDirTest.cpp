// The directory watch with real files in a temporary program folder and the test MariaDB: what a
// pass takes and in which order, what it moves unread, the database check, moves that never
// replace, files that are still being written, names outside Windows-1252, the failure rules,
// and the passes that inotify runs.
#include "intake/mdlfiledir.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "evaluation/mdleinsatzauswertung.h"
#include "intake/Journal.h"
#include "platform/Timer.h"
#include "takeover/QANDatenbank.h"
#include "tests/support/Fifo.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestKontext.h"
#include "tests/support/Waiting.h"

namespace hw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Lines = std::vector<std::pair<int, std::string>>;

const TConnectionParams& Db() {
  static const TConnectionParams params = test::CreateTestDatabase("intake_filedir");
  return params;
}

class FileDir : public ::testing::Test {
 protected:
  FileDir() : k_(Db()) {
    fs::create_directory(dir_);
    k_.ini.WriteString("Checkdir", "Dir", dir_);
    test::PutFileBytes(Listdir(), "");
  }

  std::string In(const std::string& name) const { return dir_ + "/" + name; }
  std::string Old(const std::string& name) const { return dir_ + "/old/" + name; }
  fs::path Listdir() const { return k_.folder / "listdir.dat"; }
  // The log lines of a file that is moved into old.
  Lines Moved(const std::string& name) const {
    return {{7, "Verschiebe Datei in Ordner \"../old\""},
            {7, "Datei \"" + Old(name) + "\" verschoben."}};
  }
  Lines Found(const std::string& name) const {
    return {{5, "Neue Datei gefunden. (" + name + ")"}};
  }
  // The lines logged since the last call.
  Lines NewLines() {
    Lines lines(k_.log.lines.begin() + static_cast<std::ptrdiff_t>(seen_), k_.log.lines.end());
    seen_ = k_.log.lines.size();
    return lines;
  }
  // Waits past the second a file without a report from inotify must stay unchanged.
  static void QuietSecond() { std::this_thread::sleep_for(kQuietFor + 100ms); }

  asio::io_context io_;
  test::TestKontext k_;
  std::string dir_ = (k_.folder / "eingang").string();
  std::vector<std::string> texts_;
  TFileDir filedir_{io_, k_, [this](const std::string& text) { texts_.push_back(text); }};
  std::size_t seen_ = 0;
};

Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(FileDir, OnePassTakesEveryCompleteEntryInNameOrderAndReadsOnlyAlarmFiles) {
  k_.ini.WriteString("Checkdir", "UTF8Decode", "1");
  test::PutFileBytes(In("u.txt"), "Br\xC3\xA4nd");  // UTF-8 without byte-order mark
  test::PutFileBytes(In("b.txt"), "B");
  test::PutFileBytes(In("a.TXT"), "Br\xE4nd\nZeile 2");  // Windows-1252
  test::PutFileBytes(In("scan.pdf"), "%PDF");
  test::PutFileBytes(In("gross.txt"), "");
  fs::resize_file(In("gross.txt"), kMaxAlarmFileBytes + 1);
  fs::create_directory(In("ordner"));
  test::PutFileBytes(In("ordner/innen.txt"), "innen");
  test::MakeFifo(In("fifo.txt"));
  test::PutFileBytes(k_.folder / "geheim.txt", "GEHEIM");
  fs::create_symlink(k_.folder / "geheim.txt", In("link.txt"));

  // The first pass takes what cannot be half-written; the regular files have just been seen.
  test::CallWithoutHanging(In("fifo.txt"), [&] { filedir_.CheckDirectory(); });
  EXPECT_EQ(NewLines(), Join({Found("fifo.txt"),
                              {{0,
                                "Datei wird nicht verarbeitet, sie ist keine gewöhnliche "
                                "Datei. (fifo.txt)"}},
                              Moved("fifo.txt"),
                              Found("link.txt"),
                              {{0,
                                "Datei wird nicht verarbeitet, sie ist keine gewöhnliche "
                                "Datei. (link.txt)"}},
                              Moved("link.txt"),
                              Found("ordner"),
                              {{0, "Dateityp unbekannt - wird nicht verarbeitet."}},
                              Moved("ordner")}));
  EXPECT_TRUE(texts_.empty());
  EXPECT_EQ(test::FileBytes(Listdir()), "");  // what is not complete is not listed either
  EXPECT_TRUE(fs::is_symlink(Old("link.txt")));
  EXPECT_EQ(test::FileBytes(k_.folder / "geheim.txt"), "GEHEIM");
  EXPECT_EQ(test::FileBytes(Old("ordner/innen.txt")), "innen");

  QuietSecond();
  filedir_.CheckDirectory();
  EXPECT_EQ(texts_,
            (std::vector<std::string>{"Br\xC3\xA4nd\r\nZeile 2\r\n", "B\r\n", "Br\xC3\xA4nd\r\n"}));
  EXPECT_EQ(NewLines(), Join({Found("a.TXT"),
                              Moved("a.TXT"),
                              Found("b.txt"),
                              Moved("b.txt"),
                              Found("gross.txt"),
                              {{0,
                                "Datei wird nicht verarbeitet, sie ist größer als 16777216 Bytes. "
                                "(gross.txt)"}},
                              Moved("gross.txt"),
                              Found("scan.pdf"),
                              {{0, "Dateityp unbekannt - wird nicht verarbeitet."}},
                              Moved("scan.pdf"),
                              Found("u.txt"),
                              Moved("u.txt")}));
  EXPECT_EQ(test::FileBytes(Old("scan.pdf")), "%PDF");
  EXPECT_EQ(fs::file_size(Old("gross.txt")), kMaxAlarmFileBytes + 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  EXPECT_EQ(test::FileBytes(Listdir()), "");

  filedir_.CheckDirectory();
  EXPECT_EQ(texts_.size(), 3u);
  EXPECT_TRUE(NewLines().empty());
}

TEST_F(FileDir, ARelativeDirectoryLiesInTheProgramFolder) {
  k_.ini.WriteString("Checkdir", "Dir", "eingang");  // the tests run in another folder
  test::PutFileBytes(In("alarm.txt"), "Brand");
  filedir_.CheckDirectory();  // seen here, taken once it stayed unchanged for a second
  QuietSecond();
  filedir_.CheckDirectory();
  EXPECT_EQ(texts_, std::vector<std::string>{"Brand\r\n"});
  EXPECT_EQ(test::FileBytes(Old("alarm.txt")), "Brand");
}

TEST_F(FileDir, WithTheDatabaseDownNothingMovesUntilItAnswersAgain) {
  const TConnectionParams good = [] {
    TConnectionParams p = Db();
    p.ReconnectBackoff = 0ms;
    return p;
  }();
  TConnectionParams down = good;
  down.Port = 1;  // nothing listens there
  k_.database.SetParams(down);
  k_.database.Disconnect();
  test::PutFileBytes(In("alarm.txt"), "Alarm");
  filedir_.CheckDirectory();
  QuietSecond();
  for (int pass = 0; pass < 2; ++pass) {
    filedir_.CheckDirectory();
    EXPECT_EQ(NewLines(), (Lines{{3, "Verbindung zur DB gestört, Datei wird nicht ausgelesen."}}));
  }
  EXPECT_TRUE(texts_.empty());
  EXPECT_TRUE(fs::exists(In("alarm.txt")));
  EXPECT_EQ(test::FileBytes(Listdir()), "");

  k_.database.SetParams(good);
  filedir_.CheckDirectory();
  EXPECT_EQ(texts_, std::vector<std::string>{"Alarm\r\n"});
  EXPECT_EQ(test::FileBytes(Old("alarm.txt")), "Alarm");
}

TEST_F(FileDir, ANameSeenAgainIsExaminedAndAnArchivedFileIsNeverReplaced) {
  // A file that arrives while the previous one is handled (here: written by the evaluation
  // itself, so that it arrives in the middle of the pass) is taken by a pass of its own.
  TFileDir filedir(io_, k_, [&](const std::string& text) {
    texts_.push_back(text);
    if (text == "eins\r\n") test::PutFileBytes(In("zwei.txt"), "zwei");
  });
  filedir.StartWatch();
  test::PutFileBytes(In("eins.txt"), "eins");
  ASSERT_TRUE(test::RunUntil(io_, [&] { return texts_.size() == 2; }));
  EXPECT_EQ(texts_, (std::vector<std::string>{"eins\r\n", "zwei\r\n"}));
  ASSERT_TRUE(test::RunUntil(io_, [&] { return fs::exists(Old("zwei.txt")); }));

  // The same name again after the first file went into old: it is new, it is evaluated, and
  // the archived file stays as it was; the file stays where it is, listed, and is not taken again.
  test::PutFileBytes(In("eins.txt"), "eins, zweite Fassung");
  ASSERT_TRUE(test::RunUntil(io_, [&] { return texts_.size() == 3; }));
  EXPECT_EQ(texts_.back(), "eins, zweite Fassung\r\n");
  ASSERT_TRUE(test::RunUntil(io_, [&] { return test::FileBytes(Listdir()) == "eins.txt\r\n"; }));
  EXPECT_EQ(test::FileBytes(Old("eins.txt")), "eins");
  EXPECT_EQ(test::FileBytes(In("eins.txt")), "eins, zweite Fassung");
  const auto& lines = k_.log.lines;
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      std::pair<int, std::string>{
                          0, "Fehler beim Verschieben der Datei! (" +
                                 std::error_code(EEXIST, std::generic_category()).message() + ")"}),
            lines.end());
  filedir.CheckDirectory();
  test::RunFor(io_, 200ms);
  EXPECT_EQ(texts_.size(), 3u);
}

TEST_F(FileDir, AFileWrittenInTwoPartsIsTakenOnceAndWhole) {
  filedir_.StartWatch();
  TTimer checkdirtimer(io_, 50ms, [&] { filedir_.CheckDirectory(); });  // as the service ticks
  checkdirtimer.SetEnabled(true);
  const int fd = ::open(In("teile.txt").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "Teil 1\r\n", 8), 8);
  test::RunFor(io_, kQuietFor + 500ms);  // the writer pauses longer than a quiet file must be
  EXPECT_TRUE(texts_.empty());
  ASSERT_EQ(::write(fd, "Teil 2\r\n", 8), 8);
  ASSERT_EQ(::close(fd), 0);
  ASSERT_TRUE(test::RunUntil(io_, [&] { return !texts_.empty(); }));
  test::RunFor(io_, 300ms);
  EXPECT_EQ(texts_, std::vector<std::string>{"Teil 1\r\nTeil 2\r\n"});
}

TEST_F(FileDir, NamesOutsideWindows1252AreExaminedOnce) {
  const std::string names[] = {"\xD0\x9F\xD0\xBE\xD0\xB6\xD0\xB0\xD1\x80.txt", "a\xFF.txt"};
  fs::create_directory(dir_ + "/old");
  for (const std::string& name : names) {
    test::PutFileBytes(Old(name), "archiviert");  // the move fails: the name stays listed
    test::PutFileBytes(In(name), "Alarm");
  }
  filedir_.CheckDirectory();
  QuietSecond();
  for (int pass = 0; pass < 3; ++pass) filedir_.CheckDirectory();
  EXPECT_EQ(texts_.size(), 2u);
  EXPECT_EQ(test::FileBytes(Listdir()), ListdirBytes({names[1], names[0]}));
}

TEST_F(FileDir, FailuresOfThePass) {
  // No listdir.dat: each pass fails before it touches a file.
  fs::remove(Listdir());
  test::PutFileBytes(In("alarm.txt"), "Alarm");
  filedir_.CheckDirectory();
  const Lines lines = NewLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].first, 0);
  EXPECT_EQ(lines[0].second.rfind("Fehler beim Überprüfen des Verzeichnisses! (", 0), 0u)
      << lines[0].second;
  EXPECT_FALSE(fs::exists(Listdir()));

  // Without a Dir nothing happens at all.
  k_.ini.WriteString("Checkdir", "Dir", "");
  filedir_.CheckDirectory();
  EXPECT_TRUE(NewLines().empty());
  EXPECT_FALSE(fs::exists(Listdir()));

  // A missing folder is an empty one: the names listed before go.
  test::PutFileBytes(Listdir(), "alt.txt\r\n");
  k_.ini.WriteString("Checkdir", "Dir", dir_ + "/fehlt");
  filedir_.CheckDirectory();
  EXPECT_TRUE(NewLines().empty());
  EXPECT_EQ(test::FileBytes(Listdir()), "");
  EXPECT_TRUE(texts_.empty());
}

// What a crash leaves behind in the middle of a pass: the alarm file still in the watched
// directory, listdir.dat as the pass before wrote it, and the journal. The watch started anew over
// the same program folder must not evaluate the file a second time.
class FileDirRestart : public FileDir {
 protected:
  FileDirRestart() {
    test::PutFileBytes(k_.folder / "tags.txt", "Stichwort: :=STICHWORT\r\n");
    test::PutFileBytes(k_.folder / "replace.txt", "");
    test::PutFileBytes(k_.folder / "festtexte.txt", "");
  }
  std::int64_t Einsaetze() {
    return OpenQuery(k_.database, "SELECT COUNT(*) FROM EINSAETZE")->Field(0).AsInt64();
  }
  std::string Evaluate(const std::string& text) { return EvaluateAlarmText(k_, text); }
  // The lines of level `level` logged since the last call of NewLines.
  std::vector<std::string> NewLinesOf(int level) {
    std::vector<std::string> texts;
    for (const auto& [l, text] : NewLines()) {
      if (l == level) texts.push_back(text);
    }
    return texts;
  }
};

// Thrown by an evaluation to end the pass where the process would have ended; it is no
// std::exception, so nothing in the watch catches it.
struct TProcessEnds {};

TEST_F(FileDirRestart, AFileEvaluatedButNotMovedIsOnlyMovedAfterTheRestart) {
  const std::int64_t before = Einsaetze();
  {
    TFileDir first(io_, k_, [&](const std::string& text) { Evaluate(text); });
    // The move fails as the crash would have stopped it: the name is taken in old.
    fs::create_directory(dir_ + "/old");
    test::PutFileBytes(Old("alarm.txt"), "ein anderer Alarm");
    test::PutFileBytes(In("alarm.txt"), "Stichwort: B 2");
    first.CheckDirectory();
    QuietSecond();
    first.CheckDirectory();
    ASSERT_EQ(Einsaetze(), before + 1);
    ASSERT_TRUE(fs::exists(In("alarm.txt")));
  }
  // The restart: listdir.dat as before the pass, the way free in old.
  test::PutFileBytes(Listdir(), "");
  fs::remove(Old("alarm.txt"));
  NewLines();
  TFileDir second(io_, k_, [&](const std::string& text) { Evaluate(text); });
  second.CheckDirectory();
  QuietSecond();
  second.CheckDirectory();
  EXPECT_EQ(Einsaetze(), before + 1);
  EXPECT_EQ(test::FileBytes(Old("alarm.txt")), "Stichwort: B 2");
  EXPECT_EQ(NewLinesOf(3), std::vector<std::string>{
                               "Datei wurde vor einem Neustart bereits ausgewertet und wird nur "
                               "verschoben. (alarm.txt)"});
  EXPECT_EQ(test::FileBytes(k_.folder / kJournalFile), "");

  // The same name with other content is a new alarm.
  second.CheckDirectory();  // the moved name leaves listdir.dat
  test::PutFileBytes(In("alarm.txt"), "Stichwort: B 3");
  second.CheckDirectory();
  QuietSecond();
  second.CheckDirectory();
  EXPECT_EQ(Einsaetze(), before + 2);
}

// The evaluation ends the process before it writes anything, or once it began to write: only the
// first is evaluated again after the restart.
TEST_F(FileDirRestart, AFileWhoseEvaluationWasCutShortIsEvaluatedAgainOnlyIfItWroteNothing) {
  for (const bool written : {false, true}) {
    SCOPED_TRACE(written ? "after it began to write" : "before it wrote");
    const std::string name = written ? "geschrieben.txt" : "nichts.txt";
    {
      TFileDir first(io_, k_, [&](const std::string&) {
        if (written) k_.kontext.VorDemSchreiben();
        throw TProcessEnds{};
      });
      test::PutFileBytes(In(name), "Stichwort: B 2");
      first.CheckDirectory();
      QuietSecond();
      EXPECT_THROW(first.CheckDirectory(), TProcessEnds);
    }
    NewLines();
    texts_.clear();
    TFileDir second(io_, k_, [&](const std::string& text) { texts_.push_back(text); });
    second.CheckDirectory();
    QuietSecond();
    second.CheckDirectory();
    EXPECT_EQ(test::FileBytes(Old(name)), "Stichwort: B 2");
    EXPECT_EQ(test::FileBytes(k_.folder / kJournalFile), "");
    if (written) {
      EXPECT_TRUE(texts_.empty());
      EXPECT_EQ(NewLinesOf(1), std::vector<std::string>{
                                   "Die Auswertung der Datei wurde durch ein Ende des Dienstes "
                                   "unterbrochen; sie wird nicht erneut ausgewertet, bitte den "
                                   "Einsatz prüfen. (" +
                                   name + ")"});
    } else {
      EXPECT_EQ(texts_, std::vector<std::string>{"Stichwort: B 2\r\n"});
      EXPECT_EQ(NewLinesOf(3), std::vector<std::string>{
                                   "Eingangsjournal: die Auswertung von " + name +
                                   " endete vor einem Neustart, bevor sie etwas schrieb; sie wird "
                                   "wiederholt."});
    }
  }
}

TEST_F(FileDir, InotifyFollowsTheDirectoryWhereverItIs) {
  const std::string later = (k_.folder / "spaeter").string();
  k_.ini.WriteString("Checkdir", "Dir", later);
  filedir_.StartWatch();
  fs::create_directory(later);
  filedir_.CheckDirectory();  // a tick finds the folder and watches it
  test::PutFileBytes(later + "/eins.txt", "eins");
  EXPECT_TRUE(test::RunUntil(io_, [&] { return texts_.size() == 1; }));

  k_.ini.WriteString("Checkdir", "Dir", dir_);
  filedir_.CheckDirectory();
  test::PutFileBytes(later + "/nicht.txt", "nicht");
  test::PutFileBytes(In("zwei.txt"), "zwei");
  EXPECT_TRUE(test::RunUntil(io_, [&] { return texts_.size() == 2; }));
  test::RunFor(io_, 200ms);
  EXPECT_EQ(texts_, (std::vector<std::string>{"eins\r\n", "zwei\r\n"}));

  // After the watch stops, only the ticks run passes.
  filedir_.StopWatch();
  test::PutFileBytes(In("drei.txt"), "drei");
  test::RunFor(io_, 300ms);
  EXPECT_EQ(texts_.size(), 2u);
}

}  // namespace
}  // namespace hw
