// The rule-file cache, validated by one lstat per read.
#include "platform/TextFileCache.h"

#include <chrono>
#include <ctime>

#include "platform/TextFile.h"

namespace hw {
namespace {

// Longer than the coarsest time-stamp tick of the file systems in use.
constexpr std::chrono::seconds kSettled{1};

bool Settled(const TFileStamp& stamp) {
  timespec now{};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  const auto age = std::chrono::seconds(now.tv_sec - stamp.modified.tv_sec) +
                   std::chrono::nanoseconds(now.tv_nsec - stamp.modified.tv_nsec);
  return age > kSettled;
}

}  // namespace

const std::vector<std::string>& TTextFileCache::Lines(const std::filesystem::path& path) {
  const std::optional<TFileStamp> stamp = TFileStamp::Of(path);
  TEntry& entry = entries_[path];
  if (stamp && entry.stamp && *stamp == *entry.stamp) return entry.lines;
  entry.stamp.reset();
  try {
    entry.lines = ReadTextLines(path);
  } catch (...) {
    entries_.erase(path);
    throw;
  }
  // A write between the stamp and the read shows as a changed stamp next time.
  if (stamp && Settled(*stamp)) entry.stamp = stamp;
  return entry.lines;
}

}  // namespace hw
