// The queue on disk for pager, serial and SDS alarms that arrive while the database does not
// answer. These channels cannot hold an alarm back themselves (the decoder and the serial device
// send once, the SDS bookmark has moved on), so a text that would reach an evaluation without a
// database is kept in the folder "warteschlange" of the program folder, one file per alarm,
// written atomically under a number that sorts in arrival order, and evaluated once the database
// answers again, oldest first.
//
// A kept alarm is evaluated at most once: its file is renamed to "<number>.started" before its
// evaluation and removed after it. A ".started" file found later belongs to an evaluation that the
// end of the service cut short; it is removed without a second evaluation and logged at level 1
// with its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "intake/EvaluatePocsag.h"
#include "takeover/Kontext.h"

namespace hw {

// The queue's folder in the program folder.
inline constexpr const char* kAlarmQueueFolder = "warteschlange";

class TAlarmQueue {
 public:
  static constexpr std::size_t kMaxWaiting = 10000;

  // `evaluate` is the pager evaluation, which logs its own failures. `k` must outlive the queue.
  // `maxWaiting` bounds the alarms kept at once.
  TAlarmQueue(TKontext& k, TEvaluatePocsag evaluate, std::size_t maxWaiting = kMaxWaiting);
  TAlarmQueue(const TAlarmQueue&) = delete;
  TAlarmQueue& operator=(const TAlarmQueue&) = delete;

  // An alarm text that arrived on `channel` ("POCSAG", "Comport", "SDS"; named in the log). When
  // alarms wait, they are evaluated first if the database answers (Drain). Then the text is
  // evaluated when the database answers (k.CheckDB) and no waiting alarm was held back by a
  // database that does not answer (one the queue cannot work off for another reason, logged, does
  // not hold it); otherwise it is kept behind the waiting ones, with a level-1 line. When the
  // bound is reached or the file cannot be written, the alarm is not evaluated and its text is
  // logged at level 0. Never throws.
  void Deliver(std::string_view channel, const std::string& text);

  // Evaluates the waiting alarms in arrival order, each after the database answered (k.CheckDB),
  // each with a level-1 line; stops at the first that finds no database. Asks nothing when no
  // alarm waits. Returns true when none waits any more. Every std::exception is caught and logged.
  // An alarm handled in this run whose file cannot be removed is logged once at level 0 and never
  // evaluated again by this queue; it counts as done.
  bool Drain();

  // The alarms waiting now (files in the folder).
  std::size_t Waiting() const;

 private:
  struct TEntry {
    std::uint64_t number;
    bool started;
    std::filesystem::path path;
  };
  enum class TDrained { All, NoDatabase, Failed };
  TDrained DrainKept();
  // Removes the file of an alarm handled in this run, or remembers it in handled_ (logged once).
  void Remove(const std::filesystem::path& path, std::uint64_t number);
  std::vector<TEntry> Entries() const;
  void Keep(std::string_view channel, const std::string& text);
  void DeliverKept(const TEntry& entry);

  TKontext& k_;
  TEvaluatePocsag evaluate_;
  std::size_t maxWaiting_;
  std::filesystem::path folder_;
  std::set<std::uint64_t> handled_;  // numbers whose files outlived their handling
};

}  // namespace hw
