// The journal file: read, change, write atomically.
#include "intake/Journal.h"

#include <exception>
#include <system_error>

#include "platform/RegularFile.h"
#include "platform/TextFile.h"

namespace hw {
namespace {

// Far above kMaxRecords records of long names; a larger file is not a journal of ours.
constexpr std::size_t kMaxFileBytes = 16 << 20;

}  // namespace

// `log` is held by reference, so the journal must not outlive it; `file` is only read and written
// by the calls below, never at construction.
TJournal::TJournal(TLog& log, std::filesystem::path file) : log_(log), file_(std::move(file)) {}

TJournalDecision TJournal::Begin(const std::string& scope, const std::string& name,
                                 std::string_view content) {
  std::string hash;
  try {
    // A failed hash leaves no record at all, so the later Writing and Evaluated calls find nothing
    // to mark and change nothing on disk.
    hash = ContentHash(content);
  } catch (const std::exception& e) {
    log_.Add(0, "Eingangsjournal: %s; %s wird ohne Schutz vor doppelter Auswertung verarbeitet.",
             {e.what(), name});
    return TJournalDecision::Evaluate;
  }
  // Load never throws: an unreadable journal yields no records, so Decide returns Evaluate and the
  // item is evaluated.
  const TJournalRecords before = Load();
  const TJournalDecision decision = before.Decide(scope, name, hash);
  // Repeat falls through and records the item as begun again; Interrupted and Evaluated return
  // here without touching the file.
  if (decision == TJournalDecision::Repeat) {
    log_.Add(3,
             "Eingangsjournal: die Auswertung von %s endete vor einem Neustart, bevor sie etwas "
             "schrieb; sie wird wiederholt.",
             {name});
  } else if (decision != TJournalDecision::Evaluate) {
    return decision;
  }
  TJournalRecords after = before;
  // Begin first drops any record of the same scope and name, whatever its hash, so changed content
  // under an old name starts a fresh record.
  for (const TJournalRecord& dropped : after.Begin(scope, name, hash)) {
    log_.Add(3, "Eingangsjournal: ältester offener Eintrag wird verworfen (%s, %s).",
             {dropped.scope, dropped.name});
  }
  // For Repeat, when the old begun record was already last, Begin rebuilds the same list and Store
  // writes nothing; the record is on disk all the same.
  Store(before, after);
  return decision;
}

void TJournal::Writing(const std::string& scope, const std::string& name) {
  Mark(scope, name, TJournalState::Writing);
}

void TJournal::Evaluated(const std::string& scope, const std::string& name) {
  Mark(scope, name, TJournalState::Evaluated);
}

// A name without a record leaves `after` equal to `before`, so nothing is written.
void TJournal::Mark(const std::string& scope, const std::string& name, TJournalState state) {
  const TJournalRecords before = Load();
  TJournalRecords after = before;
  after.Mark(scope, name, state);
  Store(before, after);
}

void TJournal::Done(const std::string& scope, const std::vector<std::string>& names) {
  // No names means no read and no write.
  if (names.empty()) return;
  const TJournalRecords before = Load();
  TJournalRecords after = before;
  for (const std::string& name : names) after.Done(scope, name);
  Store(before, after);
}

void TJournal::KeepOnly(const std::string& scope,
                        const std::set<std::string, std::less<>>& present) {
  const TJournalRecords before = Load();
  TJournalRecords after = before;
  after.KeepOnly(scope, present);
  Store(before, after);
}

TJournalRecords TJournal::Load() {
  try {
    std::error_code ec;
    // Only a missing path counts as an empty journal without a log line; every other case goes on
    // to the read, whose failures the catch below logs.
    if (std::filesystem::symlink_status(file_, ec).type() == std::filesystem::file_type::not_found)
      return {};
    std::size_t unreadable = 0;
    TJournalRecords records =
        TJournalRecords::Parse(ReadRegularFile(file_, kMaxFileBytes), unreadable);
    // Unreadable lines are not kept in the records, so the next write that changes anything leaves
    // them out of the file.
    if (unreadable > 0) {
      log_.Add(0, "Eingangsjournal %s: %d unlesbare Zeilen werden verworfen.",
               {file_.string(), static_cast<std::int64_t>(unreadable)});
    }
    return records;
  } catch (const std::exception& e) {
    log_.Add(0,
             "Eingangsjournal kann nicht gelesen werden, Dateien und Mails sind nicht vor "
             "doppelter Auswertung geschützt: %s",
             {e.what()});
    return {};
  }
}

void TJournal::Store(const TJournalRecords& before, const TJournalRecords& after) {
  // Unchanged records cost no write, for example Done for names that had no record.
  if (after == before) return;
  try {
    // When this throws, the file keeps its earlier content.
    WriteFileAtomically(file_, after.Bytes());
  } catch (const std::exception& e) {
    log_.Add(0,
             "Eingangsjournal kann nicht geschrieben werden, Dateien und Mails sind nicht vor "
             "doppelter Auswertung geschützt: %s",
             {e.what()});
  }
}

}  // namespace hw
