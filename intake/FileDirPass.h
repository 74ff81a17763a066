// The decisions of one pass over the watched directory, apart from the file system: which
// entries are complete, which of them are new, what listdir.dat holds and how its names are
// written, and which text of a file goes to the evaluation. The directory watch (mdlfiledir)
// feeds them what it found and carries out what they decide.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DirectoryListing.h"

namespace hw {

using TSteadyTime = std::chrono::steady_clock::time_point;

// What inotify reported last about an entry: nothing (no inotify, or the file was there before
// the watch began), a write that has not been closed yet, or a close after writing or a move in.
enum class TWriteReport { None, Writing, Complete };

// A file that was not complete yet when a pass saw it: its size and modification time, and since
// when they have been unchanged.
struct TObservation {
  std::uint64_t size = 0;
  std::int64_t mtimeNs = 0;
  TSteadyTime since;
};

// Without a report from inotify, a file counts as complete once size and modification time have
// stayed the same this long.
inline constexpr std::chrono::seconds kQuietFor{1};
// A file that inotify saw being written and not closed counts as complete only once it has stayed
// the same this long, so that a writer who pauses is waited for, and one that hangs with the file
// open does not hold the alarm back for ever.
inline constexpr std::chrono::seconds kWriterPatience{30};

struct TPassPlan {
  // Names listed by the previous pass and still there: they stay listed and are not examined.
  std::vector<std::string> listed;
  // Complete entries that are not listed: to be examined, in this order (by name).
  std::vector<TDirEntry> fresh;
  // The earliest time at which a file that is not complete yet can count as complete; unset when
  // every entry is complete or listed.
  std::optional<TSteadyTime> recheckAt;
};

// Plans one pass. `previous` holds the names read from listdir.dat, `entries` the listing of the
// watched directory (the entry "old" is left out here), `reports` what inotify said per name.
// `observations` carries what passes saw of the regular files that are neither listed nor
// reported complete by inotify: this call replaces it with what it saw now.
TPassPlan PlanPass(const std::vector<std::string>& previous, std::vector<TDirEntry> entries,
                   const std::map<std::string, TWriteReport>& reports,
                   std::map<std::string, TObservation>& observations, TSteadyTime now);

// The bytes of listdir.dat for `names`: one name per line, CR LF after each. Windows-1252 when
// every name has its exact form there; otherwise UTF-8 with byte-order mark, so that a name
// outside the code page reads back as it was.
std::string ListdirBytes(const std::vector<std::string>& names);
// The names in the bytes of listdir.dat (byte-order mark, else Windows-1252).
std::vector<std::string> ListdirNames(std::string_view bytes);

// True when the name, lower-cased, contains ".txt" or ".fds" anywhere.
bool IsAlarmFileName(std::string_view name);

// The text of an alarm file as the evaluation gets it: decoded (byte-order mark, else
// Windows-1252), with `utf8Decode` read once more as UTF-8 from its Windows-1252 bytes, and every
// line followed by CR LF.
std::string AlarmFileText(std::string_view bytes, bool utf8Decode);

}  // namespace hw
