// The intake journal of the program folder (eingangsjournal.dat): which files of the watched
// directory and which mails were taken for evaluation and are not moved into "old" or deleted on
// the server yet (see intake/JournalRecords.h). With it, an alarm file or mail is evaluated at
// least once and never twice: when the service ends after the evaluation and before the move or
// deletion, the next pass or run finds the item with its record and only moves or deletes it.
//
// Every change reads the file, changes it and writes it anew atomically (flushed to disk before
// the call returns), so the directory watch and the mailboxes share the one file. The journal
// never throws: a file that cannot be read counts as empty, one that cannot be written leaves the
// items unprotected against a second evaluation; both are logged at level 0, and the alarm is
// evaluated all the same, since a lost alarm is worse than a doubled one.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "intake/JournalRecords.h"
#include "platform/Log.h"

namespace hw {

// The journal's file name in the program folder.
inline constexpr const char* kJournalFile = "eingangsjournal.dat";

class TJournal {
 public:
  // `log` must outlive the journal.
  TJournal(TLog& log, std::filesystem::path file);

  // Decides about an item about to be evaluated (`content`: its bytes); when it is to be
  // evaluated (Evaluate, Repeat), its record is on disk as begun when this returns. Repeat is
  // logged here, at level 3.
  TJournalDecision Begin(const std::string& scope, const std::string& name,
                         std::string_view content);
  // The evaluation of the item is about to write to the database for the first time.
  void Writing(const std::string& scope, const std::string& name);
  // The evaluation of the item returned.
  void Evaluated(const std::string& scope, const std::string& name);
  // The items are moved or deleted: their records go (one write for all).
  void Done(const std::string& scope, const std::vector<std::string>& names);
  // Drops the records of `scope` whose items are not among `present` any more.
  void KeepOnly(const std::string& scope, const std::set<std::string, std::less<>>& present);

 private:
  void Mark(const std::string& scope, const std::string& name, TJournalState state);
  TJournalRecords Load();
  void Store(const TJournalRecords& before, const TJournalRecords& after);

  TLog& log_;
  std::filesystem::path file_;
};

}  // namespace hw
