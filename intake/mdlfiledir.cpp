// One pass of the directory watch, and the triggers that run passes besides the service's timer:
// inotify, and a timer for the file that is not complete yet.
#include "intake/mdlfiledir.h"

#include <asio/post.hpp>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <set>
#include <system_error>

#include "intake/Einstellungen.h"
#include "platform/DirectoryListing.h"
#include "platform/FileMove.h"
#include "platform/RegularFile.h"
#include "platform/TextFile.h"
#include "takeover/VorDemSchreiben.h"

namespace hw {

namespace fs = std::filesystem;

namespace {

// The journal's scope of the files of the watched directory `dir`.
std::string JournalScope(const std::string& dir) {
  return "Verzeichnis " + dir;
}

}  // namespace

TFileDir::TFileDir(asio::io_context& io, TKontext& k,
                   std::function<void(const std::string&)> evaluate)
    : k_(k),
      evaluate_(std::move(evaluate)),
      watch_(
          io,
          [this](const std::string& name, TDirectoryWatch::TChange change) {
            switch (change) {
              case TDirectoryWatch::TChange::Writing:
                reports_[name] = TWriteReport::Writing;
                break;
              case TDirectoryWatch::TChange::Complete:
                reports_[name] = TWriteReport::Complete;
                PostPass();
                break;
              case TDirectoryWatch::TChange::Gone:
                reports_.erase(name);
                break;
            }
          },
          [this] {
            // Events were lost or the folder went: judge every file by its size and time again.
            reports_.clear();
            PostPass();
          }),
      recheck_(io),
      journal_(k.Log, k.ProgramFolder / kJournalFile) {}

TFileDir::~TFileDir() {
  *alive_ = false;
}

void TFileDir::StartWatch() {
  watching_ = true;
  try {
    const std::string dir = WatchedDirectory();
    if (!dir.empty()) Rearm(dir);
  } catch (const std::exception& e) {
    k_.Log.Add(0, "Fehler beim Überprüfen des Verzeichnisses! (%s)", {e.what()});
  }
}

// `Dir` as the ini file says now; a relative one lies in the program folder, as every relative
// path of the service does.
std::string TFileDir::WatchedDirectory() const {
  const std::string dir = Read(k_.Ini, einstellungen::CheckdirDir);
  return dir.empty() ? dir : (k_.ProgramFolder / dir).string();
}

void TFileDir::StopWatch() {
  watching_ = false;
  watch_.Stop();
  recheck_.cancel();
}

void TFileDir::CheckDirectory() {
  passPosted_ = false;
  try {
    const std::string dir = WatchedDirectory();
    if (dir.empty()) return;
    if (watching_) Rearm(dir);
    const fs::path listdir = k_.ProgramFolder / "listdir.dat";
    const std::string before = ReadFileBytes(listdir);
    std::vector<TDirEntry> entries = ListDirectory(dir);
    std::set<std::string, std::less<>> present;
    for (const TDirEntry& entry : entries) present.insert(entry.name);
    TPassPlan plan = PlanPass(ListdirNames(before), std::move(entries), reports_, observations_,
                              std::chrono::steady_clock::now());
    if (plan.recheckAt) PassAt(*plan.recheckAt);

    std::vector<std::string> listing = std::move(plan.listed);
    if (!plan.fresh.empty()) {
      if (!k_.CheckDB()) {
        k_.Log.Add(3, "Verbindung zur DB gestört, Datei wird nicht ausgelesen.");
        return;
      }
      journal_.KeepOnly(JournalScope(dir), present);
      for (const TDirEntry& entry : plan.fresh) {
        if (Examine(dir, entry) == TOutcome::StaysListed) listing.push_back(entry.name);
      }
      std::sort(listing.begin(), listing.end());
    }
    // Written only when it changes, so that an idle watch does not write to the disk every tick.
    if (const std::string after = ListdirBytes(listing); after != before) {
      WriteFileAtomically(listdir, after);
    }
  } catch (const std::exception& e) {
    k_.Log.Add(0, "Fehler beim Überprüfen des Verzeichnisses! (%s)", {e.what()});
  }
}

// Moved: gone from the directory. StaysListed: it stays and is not examined again. Retry: it could
// not be read now; it stays unlisted, so the next pass examines it again.
TFileDir::TOutcome TFileDir::Examine(const std::string& dir, const TDirEntry& entry) {
  k_.Log.Add(5, "Neue Datei gefunden. (" + entry.name + ")");
  if (!IsAlarmFileName(entry.name)) {
    k_.Log.Add(0, "Dateityp unbekannt - wird nicht verarbeitet.");
  } else if (entry.kind != TEntryKind::Regular) {
    // A folder, symlink or FIFO with an alarm file's name: never opened, never followed.
    k_.Log.Add(0, "Datei wird nicht verarbeitet, sie ist keine gewöhnliche Datei. (%s)",
               {entry.name});
  } else if (entry.size > kMaxAlarmFileBytes) {
    k_.Log.Add(0, "Datei wird nicht verarbeitet, sie ist größer als %d Bytes. (%s)",
               {static_cast<std::int64_t>(kMaxAlarmFileBytes), entry.name});
  } else {
    std::string bytes;
    try {
      bytes = ReadRegularFile(fs::path(dir) / entry.name, kMaxAlarmFileBytes);
    } catch (const std::exception& e) {
      k_.Log.Add(0, "Fehler beim Überprüfen des Verzeichnisses! (%s)", {e.what()});
      return TOutcome::Retry;
    }
    EvaluateOnce(dir, entry.name, bytes);
  }
  if (!MoveToOld(dir, entry.name)) return TOutcome::StaysListed;
  journal_.Done(JournalScope(dir), {entry.name});
  return TOutcome::Moved;
}

// Evaluates the file unless the journal shows that it was evaluated before a restart already.
void TFileDir::EvaluateOnce(const std::string& dir, const std::string& name,
                            const std::string& bytes) {
  const std::string scope = JournalScope(dir);
  switch (journal_.Begin(scope, name, bytes)) {
    case TJournalDecision::Evaluate:
    case TJournalDecision::Repeat: {
      const TVorDemSchreiben vorDemSchreiben(k_, [&] { journal_.Writing(scope, name); });
      Evaluate(AlarmFileText(bytes, Read(k_.Ini, einstellungen::CheckdirUtf8Decode)));
      journal_.Evaluated(scope, name);
      break;
    }
    case TJournalDecision::Evaluated:
      k_.Log.Add(3,
                 "Datei wurde vor einem Neustart bereits ausgewertet und wird nur verschoben. (%s)",
                 {name});
      break;
    case TJournalDecision::Interrupted:
      k_.Log.Add(1,
                 "Die Auswertung der Datei wurde durch ein Ende des Dienstes unterbrochen; sie "
                 "wird nicht erneut ausgewertet, bitte den Einsatz prüfen. (%s)",
                 {name});
      break;
  }
}

void TFileDir::Evaluate(const std::string& text) {
  try {
    evaluate_(text);
  } catch (const std::exception& e) {
    k_.Log.Add(0, "Fehler beim Überprüfen des Verzeichnisses! (%s)", {e.what()});
  }
}

// The move never replaces a file in "old": a name that is there already keeps the file where it
// is, and it stays listed.
bool TFileDir::MoveToOld(const std::string& dir, const std::string& name) {
  const std::string old = dir + "/old";
  std::error_code ec;
  fs::create_directory(old, ec);
  k_.Log.Add(7, "Verschiebe Datei in Ordner \"../old\"");
  const int err = ec ? ec.value() : MoveFileNoReplace(dir + "/" + name, old + "/" + name);
  if (err != 0) {
    k_.Log.Add(0, "Fehler beim Verschieben der Datei! (%s)",
               {std::error_code(err, std::generic_category()).message()});
    return false;
  }
  k_.Log.Add(7, "Datei \"" + old + "/" + name + "\" verschoben.");
  return true;
}

// Watches `dir` unless it is watched already. A folder that does not exist yet is tried again at
// the next pass; a file system without inotify is reported once and left to the timer.
void TFileDir::Rearm(const std::string& dir) {
  if (watch_.Watching() && watchedDir_ == dir) return;
  reports_.clear();
  watchedDir_.clear();
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    watch_.Stop();
    return;
  }
  const std::string error = watch_.Watch(dir);
  if (error.empty()) {
    watchedDir_ = dir;
    return;
  }
  if (error != lastWatchError_) {
    k_.Log.Add(5, "Verzeichnis " + dir + " wird nur zeitgesteuert überwacht: " + error);
  }
  lastWatchError_ = error;
}

// Runs one pass as soon as the loop is free; several requests before it runs give one pass.
void TFileDir::PostPass() {
  if (!watching_ || passPosted_) return;
  passPosted_ = true;
  asio::post(recheck_.get_executor(), [this, alive = alive_] {
    if (*alive && watching_ && passPosted_) CheckDirectory();
  });
}

// Runs a pass at `when` (when a file will have been unchanged long enough), unless one is
// planned earlier.
void TFileDir::PassAt(TSteadyTime when) {
  if (!watching_) return;
  if (recheck_.expiry() > std::chrono::steady_clock::now() && recheck_.expiry() <= when) return;
  recheck_.expires_at(when);
  recheck_.async_wait([this, alive = alive_](const std::error_code& ec) {
    if (!ec && *alive && watching_) CheckDirectory();
  });
}

}  // namespace hw
