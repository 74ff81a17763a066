// The pure decisions of a pass over the watched directory.
#include "intake/FileDirPass.h"

#include <algorithm>
#include <set>

#include "platform/Text.h"
#include "platform/TextFile.h"

namespace hw {
namespace {

// The lines a name becomes after being written to listdir.dat and read back. For every valid
// UTF-8 name without line breaks that is the name itself.
std::vector<std::string> RoundTrip(const std::string& name) {
  return ListdirNames(ListdirBytes({name}));
}

bool IsListed(const std::string& name, const std::set<std::string, std::less<>>& previous) {
  const std::vector<std::string> lines = RoundTrip(name);
  return !lines.empty() && std::all_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return previous.contains(line);
  });
}

}  // namespace

TPassPlan PlanPass(const std::vector<std::string>& previous, std::vector<TDirEntry> entries,
                   const std::map<std::string, TWriteReport>& reports,
                   std::map<std::string, TObservation>& observations, TSteadyTime now) {
  std::erase_if(entries, [](const TDirEntry& e) { return e.name == "old"; });
  std::sort(entries.begin(), entries.end(),
            [](const TDirEntry& a, const TDirEntry& b) { return a.name < b.name; });
  const std::set<std::string, std::less<>> listedBefore(previous.begin(), previous.end());

  TPassPlan plan;
  std::map<std::string, TObservation> seen;
  for (TDirEntry& entry : entries) {
    if (IsListed(entry.name, listedBefore)) {
      plan.listed.push_back(entry.name);
      continue;
    }
    const auto report = reports.find(entry.name);
    const TWriteReport said = report == reports.end() ? TWriteReport::None : report->second;
    // Only a regular file can be half-written; anything else is taken as it is.
    if (entry.kind != TEntryKind::Regular || said == TWriteReport::Complete) {
      plan.fresh.push_back(std::move(entry));
      continue;
    }
    TSteadyTime since = now;
    if (const auto seen = observations.find(entry.name); seen != observations.end() &&
                                                         seen->second.size == entry.size &&
                                                         seen->second.mtimeNs == entry.mtimeNs) {
      since = seen->second.since;
    }
    // Kept also for a file that is complete now, so that it still is when this pass cannot
    // take it (the database does not answer) and the next one tries again.
    seen[entry.name] = {entry.size, entry.mtimeNs, since};
    const TSteadyTime completeAt =
        since + (said == TWriteReport::Writing ? kWriterPatience : kQuietFor);
    if (now >= completeAt) {
      plan.fresh.push_back(std::move(entry));
      continue;
    }
    plan.recheckAt = std::min(plan.recheckAt.value_or(completeAt), completeAt);
  }
  observations = std::move(seen);
  return plan;
}

std::string ListdirBytes(const std::vector<std::string>& names) {
  std::string text;
  bool ansi = true;
  for (const std::string& name : names) {
    ansi = ansi && AnsiToUtf8(Utf8ToAnsi(name)) == name;
    text += name;
    text += "\r\n";
  }
  return EncodeText(text, ansi ? TextEncoding::Ansi : TextEncoding::Utf8Bom);
}

std::vector<std::string> ListdirNames(std::string_view bytes) {
  return SplitLines(DecodeTextBytes(bytes));
}

bool IsAlarmFileName(std::string_view name) {
  const std::string lower = LowerCase(name);
  return lower.find(".txt") != std::string::npos || lower.find(".fds") != std::string::npos;
}

std::string AlarmFileText(std::string_view bytes, bool utf8Decode) {
  std::string decoded = DecodeTextBytes(bytes);
  if (utf8Decode) decoded = AnsiBytesAsUtf8(decoded);
  std::string text;
  for (const std::string& line : SplitLines(decoded)) {
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace hw
