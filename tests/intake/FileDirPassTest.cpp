// The decisions of a pass over the watched directory, without the file system: which entries
// are complete and new, what listdir.dat holds and how names survive it, which names are alarm
// files, and the text an alarm file gives.
#include "intake/FileDirPass.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace hw {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// Lies well past the clock's zero, so the cases can subtract up to 30 s.
const TSteadyTime kNow = TSteadyTime{} + 1000s;

// The defaults match the {10, 5, ...} observations in the cases, so a file counts as unchanged
// unless a case passes another size or time.
TDirEntry File(std::string name, std::uint64_t size = 10, std::int64_t mtime = 5) {
  return {std::move(name), TEntryKind::Regular, size, mtime};
}

std::vector<std::string> Names(const std::vector<TDirEntry>& entries) {
  std::vector<std::string> names;
  for (const TDirEntry& e : entries) names.push_back(e.name);
  return names;
}

// A field a case leaves out is empty, so leaving out listed, fresh or recheckAt expects nothing
// listed, nothing fresh and no recheck.
struct PlanCase {
  const char* what;
  std::vector<std::string> previous;  // listdir.dat
  std::vector<TDirEntry> entries;
  std::map<std::string, TWriteReport> reports;
  std::map<std::string, TObservation> observed;  // before the pass
  std::vector<std::string> listed, fresh;
  std::optional<TSteadyTime> recheckAt;
  std::map<std::string, TSteadyTime> observedSince;  // after the pass
};

TEST(FileDirPass, PlansWhatIsNewAndComplete) {
  const std::string cyrillic = "\xD0\x9F\xD0\xBE\xD0\xB6\xD0\xB0\xD1\x80.txt";  // Пожар.txt
  const std::string invalid = "a\xFF.txt";                                      // not UTF-8
  const TWriteReport complete = TWriteReport::Complete, writing = TWriteReport::Writing;
  // Traced numbers: a file first seen without a report is rechecked at kNow + 1s. A Writing report
  // seen at kNow - 5s is rechecked at kNow + 25s, which is 30 s after it was first seen, and at
  // kNow - 30s it is taken. With b.txt seen at kNow - 900ms, its recheck at kNow + 100ms beats
  // a.txt's kNow + 1s. The cyrillic and invalid names are passed through ListdirBytes and
  // ListdirNames, as a real pass would read them back.
  const std::vector<PlanCase> cases = {
      {.what = "what inotify saw closed is taken at once, in name order with the rest",
       .entries = {File("b.txt"), File("a.txt"), {"ordner", TEntryKind::Directory}},
       .reports = {{"a.txt", complete}, {"b.txt", complete}},
       .fresh = {"a.txt", "b.txt", "ordner"}},
      {.what = "the folder old is no entry",
       .entries = {{"old", TEntryKind::Directory}, {"old", TEntryKind::Regular}}},
      {.what = "a file first seen waits one second without a report",
       .entries = {File("a.txt")},
       .recheckAt = kNow + 1s,
       .observedSince = {{"a.txt", kNow}}},
      {.what = "and is taken once unchanged for a second",
       .entries = {File("a.txt")},
       .observed = {{"a.txt", {10, 5, kNow - 1s}}},
       .fresh = {"a.txt"},
       .observedSince = {{"a.txt", kNow - 1s}}},
      {.what = "a change of size starts the second anew",
       .entries = {File("a.txt", 11)},
       .observed = {{"a.txt", {10, 5, kNow - 5s}}},
       .recheckAt = kNow + 1s,
       .observedSince = {{"a.txt", kNow}}},
      {.what = "so does a change of the modification time",
       .entries = {File("a.txt", 10, 6)},
       .observed = {{"a.txt", {10, 5, kNow - 5s}}},
       .recheckAt = kNow + 1s,
       .observedSince = {{"a.txt", kNow}}},
      {.what = "a file inotify saw written and not closed waits for its writer",
       .entries = {File("a.txt")},
       .reports = {{"a.txt", writing}},
       .observed = {{"a.txt", {10, 5, kNow - 5s}}},
       .recheckAt = kNow + 25s,
       .observedSince = {{"a.txt", kNow - 5s}}},
      {.what = "but not for ever",
       .entries = {File("a.txt")},
       .reports = {{"a.txt", writing}},
       .observed = {{"a.txt", {10, 5, kNow - 30s}}},
       .fresh = {"a.txt"},
       .observedSince = {{"a.txt", kNow - 30s}}},
      {.what = "only regular files can be incomplete",
       .entries = {{"fifo.txt", TEntryKind::Other}, {"link.txt", TEntryKind::Other}},
       .fresh = {"fifo.txt", "link.txt"}},
      {.what = "the recheck is the earliest; observations of other names are dropped",
       .entries = {File("a.txt"), File("b.txt")},
       .observed = {{"b.txt", {10, 5, kNow - 900ms}}, {"weg.txt", {1, 1, kNow - 900ms}}},
       .recheckAt = kNow + 100ms,
       .observedSince = {{"a.txt", kNow}, {"b.txt", kNow - 900ms}}},
      {.what = "listed names stay listed, complete or not, and are not examined",
       .previous = {"a.txt", "weg.txt"},
       .entries = {File("a.txt"), File("c.txt")},
       .reports = {{"c.txt", complete}},
       .listed = {"a.txt"},
       .fresh = {"c.txt"}},
      {.what = "a new name with the same number of entries is examined",
       .previous = {"alt.txt"},
       .entries = {File("neu.txt")},
       .reports = {{"neu.txt", complete}},
       .fresh = {"neu.txt"}},
      {.what = "names outside Windows-1252 are found again as listdir.dat gives them back",
       .previous = ListdirNames(ListdirBytes({cyrillic, invalid})),
       .entries = {File(cyrillic), File(invalid)},
       .listed = {invalid, cyrillic}},
  };
  // SCOPED_TRACE adds the case's description to any failure inside this loop pass.
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.what);
    // PlanPass updates the map in place, so each case works on its own copy.
    std::map<std::string, TObservation> observations = c.observed;
    const TPassPlan plan = PlanPass(c.previous, c.entries, c.reports, observations, kNow);
    EXPECT_EQ(plan.listed, c.listed);
    EXPECT_EQ(Names(plan.fresh), c.fresh);
    EXPECT_EQ(plan.recheckAt, c.recheckAt);
    std::map<std::string, TSteadyTime> since;
    // Only the since times are compared, which keeps the expectations short.
    for (const auto& [name, o] : observations) since[name] = o.since;
    EXPECT_EQ(since, c.observedSince);
  }
}

TEST(FileDirPass, ListdirKeepsEveryName) {
  struct Case {
    std::vector<std::string> names;
    std::string bytes;
  };
  // Each name ends with CRLF. A name with no Windows-1252 form makes the whole file UTF-8 with a
  // byte-order mark, so every other name is written as UTF-8 too.
  const Case cases[] = {
      {{}, ""},
      {{"alarm.txt", "Br\xC3\xA4nde \xE2\x82\xAC.txt"}, "alarm.txt\r\nBr\xE4nde \x80.txt\r\n"},
      // a name without a Windows-1252 form turns the whole file into UTF-8
      {{"a.txt", "\xD0\x96.txt"},
       "\xEF\xBB\xBF"
       "a.txt\r\n\xD0\x96.txt\r\n"},
  };
  // Both directions are checked, so a name written to listdir.dat comes back equal on the next
  // pass.
  for (const Case& c : cases) {
    EXPECT_EQ(ListdirBytes(c.names), c.bytes);
    EXPECT_EQ(ListdirNames(c.bytes), c.names);
  }
  // Bytes that are no UTF-8 come back in one fixed form, the same at every pass.
  const std::string once = ListdirNames(ListdirBytes({"a\xFF.txt"})).at(0);
  EXPECT_EQ(once, "a\xEF\xBF\xBD.txt");
  EXPECT_EQ(ListdirNames(ListdirBytes({once})), std::vector<std::string>{once});
}

TEST(FileDirPass, AlarmFileNamesAndTexts) {
  // Accepted names show that ".txt" or ".fds" may stand anywhere in the name, also followed by
  // more characters, in any letter case.
  for (const char* name : {"alarm.txt", "ALARM.TXT", "alarm.txt.bak", "fax.Fds", "x.txtx"}) {
    EXPECT_TRUE(IsAlarmFileName(name)) << name;
  }
  // Without the dot the letters do not count, and ".tx" is too short.
  for (const char* name : {"scan.pdf", "txt", "alarm_txt", "a.tx", "fds"}) {
    EXPECT_FALSE(IsAlarmFileName(name)) << name;
  }

  struct Case {
    std::string bytes;
    bool utf8Decode;
    std::string text;
  };
  // Every line ends with CRLF; a lone LF or CR becomes CRLF, a missing final break is added, and
  // an empty file stays empty. A UTF-8 or UTF-16LE byte-order mark decides the encoding. The s
  // suffix keeps the NULs of the UTF-16 bytes in the string.
  const Case cases[] = {
      {"", false, ""},
      {"Br\xE4nd\nZeile 2", false, "Br\xC3\xA4nd\r\nZeile 2\r\n"},
      {"a\rb\r\n\r\nc\r\n", false, "a\r\nb\r\n\r\nc\r\n"},
      {"\xEF\xBB\xBF"
       "Br\xC3\xA4nd",
       false, "Br\xC3\xA4nd\r\n"},
      {"\xFF\xFE"
       "B\0r\0\xE4\0n\0d\0"s,
       false, "Br\xC3\xA4nd\r\n"},
      // UTF-8 without byte-order mark: read as Windows-1252 unless UTF8Decode is set
      {"Br\xC3\xA4nd", false, "Br\xC3\x83\xC2\xA4nd\r\n"},
      {"Br\xC3\xA4nd", true, "Br\xC3\xA4nd\r\n"},
      // a Windows-1252 file stays right with UTF8Decode
      {"Br\xE4nd", true, "Br\xC3\xA4nd\r\n"},
  };
  for (const Case& c : cases) {
    // On failure the input bytes are printed next to the mismatch.
    EXPECT_EQ(AlarmFileText(c.bytes, c.utf8Decode), c.text) << c.bytes;
  }
}

}  // namespace
}  // namespace hw
