// The SDS poll against the test MariaDB with a recording evaluation: the bookmark at the first
// start, the duplicate window with its exact comparison, the sender filter, the pattern, the
// diagnostics in the ini file, and the failures.
#include "intake/mdlsdscheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "takeover/QANDatenbank.h"
#include "tests/support/TestKontext.h"

namespace hw {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::pair<int, std::string>>;

// A function-local static: the database is created once, on first use, and shared by every test
// here.
const TConnectionParams& Db() {
  static const TConnectionParams params = test::CreateTestDatabase("intake_sds");
  return params;
}

class SdsCheck : public ::testing::Test {
 protected:
  // Each test starts with no messages and no bookmark.
  SdsCheck() : k_(Db()) {
    ExecStatement(k_.database, "DELETE FROM MESSAGING");
    ExecStatement(k_.database, "DELETE FROM OPTIONEN WHERE NAME = 'ES_LASTSDSCHECK'");
    // Filters on sender 4711, the default sender of Message.
    sds_.SetAbsender("4711", true);
  }

  // Stores a message as the radio component does, `minutesAgo` before the server's time.
  std::int32_t Message(const std::string& inhalt, int minutesAgo = 0,
                       const std::string& absender = "4711", const std::string& typ = "T") {
    // Returns the row's InsertId, the value bookmarks are compared against.
    return static_cast<std::int32_t>(
        k_.database
            .Execute(
                "INSERT INTO MESSAGING (TYP,ABSENDER,INHALT,ADDTIME) VALUES "
                "(:typ,:absender,:inhalt,NOW() - INTERVAL :minuten MINUTE)",
                {{"typ", typ}, {"absender", absender}, {"inhalt", inhalt}, {"minuten", minutesAgo}})
            .InsertId);
  }
  std::string Bookmark() {
    const auto rs =
        OpenQuery(k_.database, "SELECT WERT FROM OPTIONEN WHERE NAME = 'ES_LASTSDSCHECK'");
    // "(keins)" means there is no bookmark row at all.
    return rs->Eof() ? "(keins)" : FieldAsStringDef(*rs, "WERT", "NULL");
  }
  // Delete then insert, so exactly one row exists whatever was there before.
  void SetBookmark(const std::string& wert) {
    ExecStatement(k_.database, "DELETE FROM OPTIONEN WHERE NAME = 'ES_LASTSDSCHECK'");
    ExecStatement(k_.database, "INSERT INTO OPTIONEN (NAME,WERT) VALUES ('ES_LASTSDSCHECK',:w)",
                  {{"w", wert}});
  }
  // Returns only lines logged since the last call and marks them seen; calling it and dropping the
  // result just skips lines.
  Lines NewLines() {
    Lines lines(k_.log.lines.begin() + static_cast<std::ptrdiff_t>(seen_), k_.log.lines.end());
    seen_ = k_.log.lines.size();
    return lines;
  }

  test::TestKontext k_;
  std::vector<std::string> texts_;
  TSDSCheck sds_{k_, [this](const std::string& text) { texts_.push_back(text); }};
  std::size_t seen_ = 0;
};

TEST_F(SdsCheck, TheFirstStartLeavesOlderMessagesAloneAndLaterPollsTakeTheNewOnes) {
  sds_.InitSDSBookmark();
  // With an empty table the first start sets the bookmark to 0.
  EXPECT_EQ(Bookmark(), "0");  // no message yet
  // Removes it so the next InitSDSBookmark runs as a first start again.
  ExecStatement(k_.database, "DELETE FROM OPTIONEN WHERE NAME = 'ES_LASTSDSCHECK'");

  std::int32_t last = 0;
  for (int i = 0; i < 120; ++i) last = Message("Alt " + std::to_string(i));
  sds_.InitSDSBookmark();
  // The bookmark takes the newest id, so the poll below evaluates none of the 120.
  EXPECT_EQ(Bookmark(), std::to_string(last));
  sds_.PollSDS();
  EXPECT_TRUE(texts_.empty());

  const std::int32_t neu = Message("Brand Hauptstraße 1");
  sds_.InitSDSBookmark();  // an existing bookmark stays as it is
  EXPECT_EQ(Bookmark(), std::to_string(last));
  k_.clock.Set(MakeLocalDateTime(2024, 12, 16, 9, 1, 2));
  sds_.PollSDS();
  EXPECT_EQ(texts_, std::vector<std::string>{"Brand Hauptstraße 1"});
  // The bookmark moves to the evaluated message, and no line is logged.
  EXPECT_EQ(Bookmark(), std::to_string(neu));
  EXPECT_TRUE(NewLines().empty());
  EXPECT_EQ(k_.ini.ReadString("Debug", "LastStartSDSCheck"), "16.12.2024 09:01:02");
  EXPECT_EQ(k_.ini.ReadString("Debug", "LastEndSDSCheck"), "16.12.2024 09:01:02");

  // A second poll finds nothing past the bookmark.
  sds_.PollSDS();
  EXPECT_EQ(texts_.size(), 1u);
}

TEST_F(SdsCheck, TheDuplicateWindowComparesTheExactTextOfTheLast15Minutes) {
  struct Case {
    const char* what;
    std::string earlier;
    int minutesAgo;
    std::string absender, typ;
    std::string text;
    bool evaluated;
  };
  const Case cases[] = {
      {"same text 5 minutes ago", "Brand", 5, "4711", "T", "Brand", false},
      {"same text 20 minutes ago", "Brand", 20, "4711", "T", "Brand", true},
      {"any sender and kind counts", "Brand", 5, "0815", "S", "Brand", false},
      {"case and accents differ", "ALARM BRAND", 5, "4711", "T", "Alarm Br\xC3\xA4nd", true},
      {"a trailing blank differs", "Brand", 5, "4711", "T", "Brand ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExecStatement(k_.database, "DELETE FROM MESSAGING");
    // The earlier message sits at the bookmark itself, so it is not polled, yet it still counts
    // for the window.
    SetBookmark(std::to_string(Message(c.earlier, c.minutesAgo, c.absender, c.typ)));
    texts_.clear();
    // Drops earlier lines so the expectation sees only this poll's.
    NewLines();
    Message(c.text);
    sds_.PollSDS();
    EXPECT_EQ(texts_.size(), c.evaluated ? 1u : 0u);
    const Lines ignored = {{5,
                            "SDS wird ignoriert, gleicher Inhalt innerhalb der letzten 15 "
                            "Minuten bereits ausgewertet (" +
                                c.text + ")."}};
    // An ignored duplicate logs one level 5 line quoting its text.
    EXPECT_EQ(NewLines(), c.evaluated ? Lines{} : ignored);
  }

  // Both new in one poll: the younger one is a duplicate of the first.
  ExecStatement(k_.database, "DELETE FROM MESSAGING");
  // Bookmark 0 takes both; the older one goes first, and the second then falls inside its window.
  SetBookmark("0");
  texts_.clear();
  Message("Brand Schule", 5);
  const std::int32_t second = Message("Brand Schule");
  sds_.PollSDS();
  EXPECT_EQ(texts_, std::vector<std::string>{"Brand Schule"});
  // The bookmark still moves past the ignored duplicate.
  EXPECT_EQ(Bookmark(), std::to_string(second));
}

TEST_F(SdsCheck, OtherSendersAndKindsAreNeverTakenNorPassed) {
  SetBookmark("0");
  const std::int32_t a = Message("A");
  Message("B", 0, "0815");
  const std::int32_t c = Message("C");
  Message("D", 0, "0815");
  Message("E", 0, "4711", "S");
  sds_.PollSDS();
  // B and D from sender 0815, and E of kind S, are skipped.
  EXPECT_EQ(texts_, (std::vector<std::string>{"A", "C"}));
  // The bookmark stays at C although D and E are newer, which is why D can still be taken below.
  EXPECT_EQ(Bookmark(), std::to_string(c));
  EXPECT_LT(a, c);

  // Without the filter, every text message counts; other kinds still do not.
  sds_.SetAbsender("4711", false);
  sds_.PollSDS();
  // E is kind S and still not passed.
  EXPECT_EQ(texts_, (std::vector<std::string>{"A", "C", "D"}));
}

TEST_F(SdsCheck, ThePatternIsCaseSensitiveUnlessItSaysOtherwise) {
  struct Case {
    const char* pattern;
    bool evaluated;
    Lines lines;
  };
  const Case cases[] = {
      {"ALARM",
       false,
       {{5, "Prüfe SDS auf RegEx..."}, {5, "RegEx für SDS nicht zutreffend, SDS wird ignoriert."}}},
      {"(?i)alarm", true, {{5, "Prüfe SDS auf RegEx..."}, {5, "Prüfung erfolgreich."}}},
      {"", true, {}},
  };
  SetBookmark("0");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    k_.ini.WriteString("CheckSDS", "RegEx", c.pattern);
    texts_.clear();
    ExecStatement(k_.database, "DELETE FROM MESSAGING");  // no duplicate of the case before
    Message("Probealarm");
    sds_.PollSDS();
    EXPECT_EQ(texts_.size(), c.evaluated ? 1u : 0u);
    EXPECT_EQ(NewLines(), c.lines);
  }
}

TEST_F(SdsCheck, AnInvalidPatternKeepsTheMessagesUntilItIsFixed) {
  SetBookmark("0");
  for (const char* text : {"Alarm 1", "Alarm 2", "Alarm 3"}) Message(text);
  // An unclosed group makes the pattern invalid.
  k_.ini.WriteString("CheckSDS", "RegEx", "Alarm (");
  sds_.PollSDS();
  const Lines lines = NewLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].first, 3);
  EXPECT_EQ(lines[0].second.rfind("Fehler bei der SDS Auswertung: ", 0), 0u) << lines[0].second;
  EXPECT_NE(lines[0].second.find("missing closing parenthesis"), std::string::npos)
      << lines[0].second;
  // The bookmark stays at 0, so all three are kept for a later poll.
  EXPECT_EQ(Bookmark(), "0");
  EXPECT_TRUE(texts_.empty());
  // The end note is never written when the poll fails.
  EXPECT_EQ(k_.ini.ReadString("Debug", "LastEndSDSCheck"), "");

  k_.ini.WriteString("CheckSDS", "RegEx", "Alarm [0-9]");
  sds_.PollSDS();
  // With the pattern fixed, all three are taken in order.
  EXPECT_EQ(texts_, (std::vector<std::string>{"Alarm 1", "Alarm 2", "Alarm 3"}));
}

TEST_F(SdsCheck, FailuresAreLoggedAndAFailedMessageIsNotRepeated) {
  // A bookmark that is no number, or none at all: every poll fails before it reads a message.
  Message("Brand");
  // Both a non-numeric and an empty bookmark fail before reading a message.
  for (const char* wert : {"abc", ""}) {
    SetBookmark(wert);
    sds_.PollSDS();
    const Lines lines = NewLines();
    ASSERT_EQ(lines.size(), 1u) << wert;
    EXPECT_EQ(lines[0].first, 3);
    EXPECT_EQ(lines[0].second.rfind("Fehler bei der SDS Auswertung-Verarbeitung 1: ", 0), 0u)
        << lines[0].second;
  }
  // No bookmark row at all fails the same way.
  ExecStatement(k_.database, "DELETE FROM OPTIONEN WHERE NAME = 'ES_LASTSDSCHECK'");
  sds_.PollSDS();
  EXPECT_EQ(NewLines().at(0).second.rfind("Fehler bei der SDS Auswertung-Verarbeitung 1: ", 0), 0u);
  EXPECT_TRUE(texts_.empty());
  // The start note is written, but the failing poll never writes the end note.
  EXPECT_EQ(k_.ini.ReadString("Debug", "LastStartSDSCheck"), "16.12.2024 08:37:05");
  EXPECT_EQ(k_.ini.ReadString("Debug", "LastEndSDSCheck"), "");

  // An evaluation that fails ends only its own message, which is not looked at again.
  SetBookmark("0");
  Message("Zweiter Brand");
  // A second check object whose evaluation throws for "Brand" only.
  TSDSCheck failing(k_, [&](const std::string& text) {
    if (text == "Brand") throw std::runtime_error("Auswertung gescheitert");
    texts_.push_back(text);
  });
  // The filter is set again, since only the fixture's object had it.
  failing.SetAbsender("4711", true);
  failing.PollSDS();
  EXPECT_EQ(NewLines(), (Lines{{3, "Fehler bei der SDS Auswertung: Auswertung gescheitert"}}));
  EXPECT_EQ(texts_, std::vector<std::string>{"Zweiter Brand"});
  // "Brand" is already past the bookmark, so it is not retried.
  failing.PollSDS();
  EXPECT_EQ(texts_.size(), 1u);
  EXPECT_TRUE(NewLines().empty());

  // A database that does not answer.
  TConnectionParams down = Db();
  // Port 1 makes the connection fail; Disconnect drops the open one so the next query must use
  // these params.
  down.Port = 1;
  k_.database.SetParams(down);
  k_.database.Disconnect();
  sds_.PollSDS();
  EXPECT_EQ(NewLines().at(0).second.rfind("Fehler bei der SDS Auswertung-Verarbeitung 1: ", 0), 0u);
}

}  // namespace
}  // namespace hw
