// The records of the intake journal and the decisions taken from them, apart from the file that
// holds them (see intake/Journal.h). A file of the watched directory or a mail is recorded under
// its scope (the watched directory, the mailbox) and its name (file name, UIDL) with a hash of its
// content before it is evaluated, marked writing just before the evaluation first writes to the
// database, marked evaluated when the evaluation returned, and its record is dropped once it is
// moved into "old" or deleted on the server. A record that is still there when the item is met
// again tells where the service ended: before the evaluation wrote anything (the item is evaluated
// again, nothing of it is in the database), in the middle of its writing, or between the
// evaluation and the move or deletion; in the last two cases it is not evaluated a second time.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace hw {

enum class TJournalState { Begun, Writing, Evaluated };

struct TJournalRecord {
  TJournalState state = TJournalState::Begun;
  std::string scope;
  std::string name;
  std::string hash;  // ContentHash of the item's bytes
  bool operator==(const TJournalRecord&) const = default;
};

// What to do with an item that is about to be evaluated.
enum class TJournalDecision {
  Evaluate,     // no record with this content: evaluate it
  Repeat,       // its evaluation began and ended before it wrote anything: evaluate it again
  Evaluated,    // it was evaluated before, only the move or deletion is missing
  Interrupted,  // its evaluation ended in the middle of writing: part of it may be written
};

// The SHA-256 of `bytes`, as 64 lower-case hex digits.
std::string ContentHash(std::string_view bytes);

class TJournalRecords {
 public:
  // More records than this (only possible when items stay unmoved in scopes that are no longer
  // watched) drop the oldest.
  static constexpr std::size_t kMaxRecords = 1000;

  // The records in the bytes of a journal file. A line that is no record is skipped and counted
  // in `unreadable`.
  static TJournalRecords Parse(std::string_view bytes, std::size_t& unreadable);
  // The bytes of the journal file: one record per line, LF after each, scope and name escaped so
  // that any bytes survive (backslash, and control characters as \xHH).
  std::string Bytes() const;

  TJournalDecision Decide(std::string_view scope, std::string_view name,
                          std::string_view hash) const;
  // Records the item as begun, replacing an earlier record of the same scope and name. Returns
  // the records dropped to stay within kMaxRecords.
  std::vector<TJournalRecord> Begin(std::string scope, std::string name, std::string hash);
  // Marks the item's record writing or evaluated; nothing happens without one.
  void Mark(std::string_view scope, std::string_view name, TJournalState state);
  // Drops the item's record.
  void Done(std::string_view scope, std::string_view name);
  // Drops the records of `scope` whose name is not in `present`: their items are gone, so nothing
  // can be evaluated twice any more.
  void KeepOnly(std::string_view scope, const std::set<std::string, std::less<>>& present);

  const std::vector<TJournalRecord>& Records() const { return records_; }
  bool operator==(const TJournalRecords&) const = default;

 private:
  std::vector<TJournalRecord> records_;  // oldest first
};

}  // namespace hw
