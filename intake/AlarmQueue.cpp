// The queue folder: one file per alarm, the channel on its first line and the text after it.
#include "intake/AlarmQueue.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/DirectoryListing.h"
#include "platform/FileMove.h"
#include "platform/RegularFile.h"
#include "platform/TextFile.h"
#include "takeover/VorDemSchreiben.h"

namespace hw {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kWaitingSuffix = ".alarm";
constexpr std::string_view kStartedSuffix = ".started";
constexpr std::size_t kDigits = 20;
// A kept text is one the channels delivered (serial texts are bounded at 64 KiB, decoder reads
// and SDS rows far below this); a larger file is not one of ours.
constexpr std::size_t kMaxEntryBytes = 16 << 20;

std::string EntryName(std::uint64_t number, std::string_view suffix) {
  char digits[kDigits + 1];
  std::snprintf(digits, sizeof digits, "%020llu", static_cast<unsigned long long>(number));
  return std::string(digits) + std::string(suffix);
}

// The number and state of a queue file's name; none for any other name (temporary files of an
// atomic write, anything else that lies there).
std::optional<std::pair<std::uint64_t, bool>> ParseEntryName(std::string_view name) {
  bool started = false;
  if (name.size() == kDigits + kStartedSuffix.size() && name.ends_with(kStartedSuffix)) {
    started = true;
  } else if (name.size() != kDigits + kWaitingSuffix.size() || !name.ends_with(kWaitingSuffix)) {
    return std::nullopt;
  }
  std::uint64_t number = 0;
  for (const char c : name.substr(0, kDigits)) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return std::make_pair(number, started);
}

}  // namespace

TAlarmQueue::TAlarmQueue(TKontext& k, TEvaluatePocsag evaluate, std::size_t maxWaiting)
    : k_(k),
      evaluate_(std::move(evaluate)),
      maxWaiting_(maxWaiting),
      folder_(k.ProgramFolder / kAlarmQueueFolder) {}

std::vector<TAlarmQueue::TEntry> TAlarmQueue::Entries() const {
  std::vector<TEntry> entries;
  for (const TDirEntry& e : ListDirectory(folder_)) {
    if (e.kind != TEntryKind::Regular) continue;
    if (const auto parsed = ParseEntryName(e.name)) {
      entries.push_back({parsed->first, parsed->second, folder_ / e.name});
    }
  }
  std::sort(entries.begin(), entries.end(),
            [](const TEntry& a, const TEntry& b) { return a.number < b.number; });
  return entries;
}

std::size_t TAlarmQueue::Waiting() const {
  return Entries().size();
}

void TAlarmQueue::Deliver(std::string_view channel, const std::string& text) {
  try {
    // Only a database that does not answer holds a new alarm back behind the waiting ones. A queue
    // that cannot be worked off for another reason (its folder no longer writable) must not, or
    // every new alarm would wait behind it, or be lost when it cannot be kept either.
    if (DrainKept() != TDrained::NoDatabase && k_.CheckDB()) {
      evaluate_(text);
      return;
    }
    Keep(channel, text);
  } catch (const std::exception& e) {
    k_.Log.Add(0, "Alarm über %s konnte nicht ausgewertet oder zwischengespeichert werden (%s): %s",
               {channel, e.what(), text});
  }
}

void TAlarmQueue::Keep(std::string_view channel, const std::string& text) {
  const std::vector<TEntry> entries = Entries();
  if (entries.size() >= maxWaiting_) {
    k_.Log.Add(0,
               "Zwischenspeicher für Alarme ist voll (%d Dateien in %s), Alarm über %s kann nicht "
               "ausgewertet werden: %s",
               {static_cast<std::int64_t>(entries.size()), folder_.string(), channel, text});
    return;
  }
  const std::uint64_t number = entries.empty() ? 1 : entries.back().number + 1;
  const std::string name = EntryName(number, kWaitingSuffix);
  fs::create_directories(folder_);
  WriteFileAtomically(folder_ / name, std::string(channel) + "\n" + text);
  k_.Log.Add(1, "Datenbank nicht erreichbar, Alarm über %s wird zwischengespeichert (%s): %s",
             {channel, name, text});
}

bool TAlarmQueue::Drain() {
  return DrainKept() == TDrained::All;
}

TAlarmQueue::TDrained TAlarmQueue::DrainKept() {
  try {
    for (const TEntry& entry : Entries()) {
      if (handled_.contains(entry.number)) {
        Remove(entry.path, entry.number);
        continue;
      }
      if (!entry.started && !k_.CheckDB()) return TDrained::NoDatabase;
      DeliverKept(entry);
    }
    return TDrained::All;
  } catch (const std::exception& e) {
    k_.Log.Add(0, "Fehler bei der Auswertung zwischengespeicherter Alarme: %s", {e.what()});
    return TDrained::Failed;
  }
}

void TAlarmQueue::Remove(const fs::path& path, std::uint64_t number) {
  std::error_code ec;
  if (fs::remove(path, ec); !ec) {
    handled_.erase(number);
    SyncFolder(folder_);
  } else if (handled_.insert(number).second) {
    k_.Log.Add(0,
               "Zwischengespeicherter Alarm %s ist erledigt, kann aber nicht entfernt werden (%s); "
               "er wird nicht erneut ausgewertet.",
               {path.filename().string(), ec.message()});
  }
}

// Evaluates one kept alarm, or removes it unevaluated when its evaluation had begun to write
// already. It is marked started only when its evaluation is about to write: one that ended before
// is evaluated again after a restart. A file that cannot be read is set aside under its name +
// ".unlesbar", so that it cannot hold up the alarms behind it.
void TAlarmQueue::DeliverKept(const TEntry& entry) {
  const std::string name = entry.path.filename().string();
  std::string bytes;
  try {
    bytes = ReadRegularFile(entry.path, kMaxEntryBytes);
  } catch (const std::exception& e) {
    k_.Log.Add(0, "Zwischengespeicherter Alarm %s ist unlesbar und wird beiseitegelegt: %s",
               {name, e.what()});
    // Never over one set aside before: the numbers start again once the queue is empty.
    if (const int error = MoveFileNoReplace(entry.path, folder_ / (name + ".unlesbar"))) {
      throw std::system_error(error, std::generic_category(), name + " nicht beiseitegelegt");
    }
    SyncFolder(folder_);
    return;
  }
  const std::size_t newline = bytes.find('\n');
  const std::string channel = bytes.substr(0, newline);
  const std::string text = newline == std::string::npos ? "" : bytes.substr(newline + 1);
  fs::path done = entry.path;
  if (entry.started) {
    k_.Log.Add(1,
               "Die Auswertung des zwischengespeicherten Alarms über %s wurde durch ein Ende des "
               "Dienstes unterbrochen; er wird nicht erneut ausgewertet, bitte den Einsatz "
               "prüfen (%s): %s",
               {channel, name, text});
  } else {
    k_.Log.Add(1, "Zwischengespeicherter Alarm über %s wird ausgewertet (%s): %s",
               {channel, name, text});
    const TVorDemSchreiben vorDemSchreiben(k_, [&] {
      try {
        const fs::path started = folder_ / EntryName(entry.number, kStartedSuffix);
        fs::rename(entry.path, started);
        done = started;
        SyncFolder(folder_);
      } catch (const std::exception& e) {
        k_.Log.Add(0, "Zwischengespeicherter Alarm %s kann nicht als begonnen markiert werden: %s",
                   {name, e.what()});
      }
    });
    try {
      evaluate_(text);
    } catch (const std::exception& e) {
      k_.Log.Add(0, "Fehler bei POCSAG/SDS-Auswertung! (%s)", {e.what()});
    }
  }
  Remove(done, entry.number);
}

}  // namespace hw
