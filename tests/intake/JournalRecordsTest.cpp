// The intake journal's records without a file: the line format survives any bytes in names and
// rejects what it did not write, the decision follows a record through its life, other scopes,
// names and contents are never confused, and the bound drops the oldest records.
#include "intake/JournalRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace hw {
namespace {

using namespace std::string_literals;

const std::string kHashA = ContentHash("Alarm A");
const std::string kHashB = ContentHash("Alarm B");

TEST(JournalRecords, ContentHashIsSha256InLowerCaseHex) {
  EXPECT_EQ(ContentHash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(ContentHash(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(JournalRecords, AnyBytesInScopeAndNameReadBackAsWritten) {
  TJournalRecords records;
  const std::vector<std::string> names = {
      "alarm.txt",
      "tab\there",
      "line\nbreak\r\n",
      "back\\slash\\",
      "\\x41 looks escaped",
      "nul\0inside"s,
      "Br\xC3\xA4nd \xFF\xFE invalid UTF-8",
      "\x7F\x01",
      "",
  };
  for (const std::string& name : names) records.Begin("scope\t" + name, name, kHashA);
  records.Mark("scope\ttab\there", "tab\there", TJournalState::Evaluated);
  records.Mark("scope\tback\\slash\\", "back\\slash\\", TJournalState::Writing);

  const std::string bytes = records.Bytes();
  // One line per record: nothing in a name can start a line or a field of its own.
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), static_cast<long>(names.size()));
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\t'), static_cast<long>(names.size() * 3));
  std::size_t unreadable = 99;
  EXPECT_EQ(TJournalRecords::Parse(bytes, unreadable), records);
  EXPECT_EQ(unreadable, 0u);
  EXPECT_EQ(TJournalRecords::Parse("", unreadable), TJournalRecords());
  EXPECT_EQ(unreadable, 0u);
}

TEST(JournalRecords, LinesItDidNotWriteAreSkippedAndCounted) {
  const std::string good = "ausgewertet\tVerzeichnis /in\ta.txt\t" + kHashA;
  const std::vector<std::string> bad = {
      "erledigt\tVerzeichnis /in\ta.txt\t" + kHashA,                // unknown state
      "begonnen\tVerzeichnis /in\t" + kHashA,                       // a field missing
      "begonnen\tVerzeichnis /in\ta.txt\t" + kHashA + "\textra",    // one too many
      "begonnen\tVerzeichnis /in\ta.txt\t" + kHashA.substr(1),      // short hash
      "begonnen\tVerzeichnis /in\ta.txt\t" + std::string(64, 'A'),  // upper-case hex
      "begonnen\tVerzeichnis /in\ta\\x4\t" + kHashA,                // cut escape
      "begonnen\tVerzeichnis /in\ta\\x4g.txt\t" + kHashA,           // not hex
      "begonnen\tVerzeichnis /in\ta\\q.txt\t" + kHashA,             // unknown escape
      "begonnen\tVerzeichnis /in\ta.txt\\\t" + kHashA,              // lone backslash at the end
      "",                                                           // empty line
  };
  for (const std::string& line : bad) {
    std::size_t unreadable = 0;
    const TJournalRecords records =
        TJournalRecords::Parse(good + "\n" + line + "\n" + good + "\n", unreadable);
    EXPECT_EQ(unreadable, 1u) << line;
    ASSERT_EQ(records.Records().size(), 2u) << line;
    EXPECT_EQ(records.Records()[0],
              (TJournalRecord{TJournalState::Evaluated, "Verzeichnis /in", "a.txt", kHashA}));
  }
  // The last line needs no line end.
  std::size_t unreadable = 0;
  EXPECT_EQ(TJournalRecords::Parse(good, unreadable).Records().size(), 1u);
}

TEST(JournalRecords, TheDecisionFollowsTheRecordOfExactlyThisScopeNameAndContent) {
  TJournalRecords records;
  const auto decide = [&](std::string_view scope, std::string_view name, std::string_view hash) {
    return records.Decide(scope, name, hash);
  };
  EXPECT_EQ(decide("dir /a", "x.txt", kHashA), TJournalDecision::Evaluate);

  records.Begin("dir /a", "x.txt", kHashA);
  EXPECT_EQ(decide("dir /a", "x.txt", kHashA), TJournalDecision::Repeat);
  EXPECT_EQ(decide("dir /a", "x.txt", kHashB), TJournalDecision::Evaluate);  // new content
  EXPECT_EQ(decide("dir /a", "X.txt", kHashA), TJournalDecision::Evaluate);  // other name
  EXPECT_EQ(decide("dir /b", "x.txt", kHashA), TJournalDecision::Evaluate);  // other scope

  records.Mark("dir /a", "x.txt", TJournalState::Writing);
  EXPECT_EQ(decide("dir /a", "x.txt", kHashA), TJournalDecision::Interrupted);
  records.Mark("dir /a", "x.txt", TJournalState::Evaluated);
  EXPECT_EQ(decide("dir /a", "x.txt", kHashA), TJournalDecision::Evaluated);
  records.Mark("dir /a", "missing.txt", TJournalState::Writing);  // no record: nothing changes
  EXPECT_EQ(records.Records().size(), 1u);

  // The same name with new content replaces the record instead of adding one.
  records.Begin("dir /a", "x.txt", kHashB);
  EXPECT_EQ(records.Records().size(), 1u);
  EXPECT_EQ(decide("dir /a", "x.txt", kHashA), TJournalDecision::Evaluate);
  EXPECT_EQ(decide("dir /a", "x.txt", kHashB), TJournalDecision::Repeat);

  records.Done("dir /a", "x.txt");
  EXPECT_EQ(decide("dir /a", "x.txt", kHashB), TJournalDecision::Evaluate);
  EXPECT_TRUE(records.Records().empty());
}

TEST(JournalRecords, KeepOnlyDropsTheGoneItemsOfItsScopeAlone) {
  TJournalRecords records;
  records.Begin("pop3 a", "uid1", kHashA);
  records.Begin("pop3 a", "uid2", kHashA);
  records.Begin("dir /in", "uid1", kHashA);
  records.KeepOnly("pop3 a", {"uid2", "uid3"});
  EXPECT_EQ(records.Records(), (std::vector<TJournalRecord>{
                                   {TJournalState::Begun, "pop3 a", "uid2", kHashA},
                                   {TJournalState::Begun, "dir /in", "uid1", kHashA},
                               }));
  records.KeepOnly("pop3 a", {});
  EXPECT_EQ(records.Records().size(), 1u);
}

TEST(JournalRecords, BeyondTheBoundTheOldestRecordsGo) {
  TJournalRecords records;
  for (std::size_t i = 0; i < TJournalRecords::kMaxRecords; ++i) {
    EXPECT_TRUE(records.Begin("dir", std::to_string(i), kHashA).empty());
  }
  EXPECT_EQ(records.Begin("dir", "new", kHashA),
            (std::vector<TJournalRecord>{{TJournalState::Begun, "dir", "0", kHashA}}));
  EXPECT_EQ(records.Records().size(), TJournalRecords::kMaxRecords);
  EXPECT_EQ(records.Records().front().name, "1");
  EXPECT_EQ(records.Records().back().name, "new");
  // Replacing a record that is there does not count twice.
  EXPECT_TRUE(records.Begin("dir", "5", kHashB).empty());
}

}  // namespace
}  // namespace hw
