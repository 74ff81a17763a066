// The directory watch: other systems of the control centre (a fax or printer gateway, an export of
// another dispatch program) drop alarm texts as files into the watched directory (Checkdir/Dir).
// Each pass hands the text of every new .txt or .fds file to the evaluation and moves every new
// entry, read or not, into the subfolder "old"; listdir.dat in the program folder holds the names
// a pass has dealt with, so that a name is examined once.
//
// Passes run on the service's timer checkdirtimer and, once StartWatch was called, as soon as
// inotify reports a file closed after writing or moved in. A file is taken only when it is
// complete (see intake/FileDirPass.h); until then it stays out of listdir.dat.
//
// Each alarm file is recorded in the intake journal (intake/Journal.h) before it is evaluated,
// and its record goes when it is in "old". A file that the service evaluated but could not move
// before it ended is found again after the restart: with the same content it is moved without a
// second evaluation (logged at level 3; at level 1 when the evaluation itself was cut short),
// with other content it is a new alarm.
#pragma once

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "intake/FileDirPass.h"
#include "intake/Journal.h"
#include "platform/DirectoryWatch.h"
#include "takeover/Kontext.h"

namespace hw {

// Files larger than this are not read: they are logged at level 0 and moved into "old" unread.
inline constexpr std::size_t kMaxAlarmFileBytes = 16 * 1024 * 1024;

class TFileDir {
 public:
  // `evaluate` gets the text of each alarm file and should report its own failures; an exception
  // from it is logged and the file is moved all the same. `io` and `k` must outlive the watch.
  TFileDir(asio::io_context& io, TKontext& k,
           std::function<void(const std::string& text)> evaluate);
  ~TFileDir();
  TFileDir(const TFileDir&) = delete;
  TFileDir& operator=(const TFileDir&) = delete;

  // From now on a pass also runs as soon as inotify reports a file of the watched directory
  // closed after writing or moved in; the directory is watched again whenever Checkdir/Dir names
  // another one or it appears later. Where inotify is not available (network shares), the
  // timer's passes remain.
  void StartWatch();
  // Ends the passes of the watch; only CheckDirectory calls run a pass after it.
  void StopWatch();

  // One pass over the watched directory. Never throws; every failure is logged.
  void CheckDirectory();

 private:
  enum class TOutcome { Moved, StaysListed, Retry };
  TOutcome Examine(const std::string& dir, const TDirEntry& entry);
  bool MoveToOld(const std::string& dir, const std::string& name);
  void EvaluateOnce(const std::string& dir, const std::string& name, const std::string& bytes);
  void Evaluate(const std::string& text);
  void Rearm(const std::string& dir);
  std::string WatchedDirectory() const;
  void PostPass();
  void PassAt(TSteadyTime when);

  TKontext& k_;
  std::function<void(const std::string&)> evaluate_;
  TDirectoryWatch watch_;
  asio::steady_timer recheck_;
  bool watching_ = false;
  bool passPosted_ = false;
  std::string watchedDir_;
  std::string lastWatchError_;
  std::map<std::string, TWriteReport> reports_;
  std::map<std::string, TObservation> observations_;
  TJournal journal_;
  // Cleared by the destructor; posted passes and the recheck timer's handler run only while set.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace hw
