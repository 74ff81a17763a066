// The decoder's line formats, fed one read event at a time.
#include "intake/PocsagReader.h"

#include <vector>

#include "platform/Text.h"
#include "platform/TextFile.h"
#include "takeover/QANDatenbank.h"

namespace hw {
namespace {

// Keys of five characters or fewer would match far too much of any list.
constexpr std::size_t kMinKeyLength = 6;

void HandleStandardLine(const std::string& line, const TPocsagCalls& calls) {
  const std::vector<std::string> fields = SplitDelimited(line, '\t');
  calls.Log.Add(5, "Eingehende Meldung: " + line);
  if (fields.empty() || fields[0] != "POC") return;
  const std::string riclist = calls.ReadRicList();
  if (fields.size() < 3) return;
  const std::string key = fields[1] + fields[2];
  if (!RicListed(riclist, key)) {
    calls.Log.Add(5, "Eingehender Alarm für " + key + " - wird ignoriert.");
    return;
  }
  if (fields.size() < 4) return;
  calls.Evaluate(fields[3]);
  calls.Log.Add(5, "Eingehender Alarm für " + key + " (wird übernommen).");
}

void HandleLardisLine(const std::string& line, const TPocsagCalls& calls) {
  calls.Log.Add(5, "stelegramm: " + line);
  const std::vector<std::string> fields = SplitDelimited(line, ',');
  calls.Log.Add(5, "Eingehende Meldung: " + line);
  if (!line.starts_with("History:1") || fields.size() < 8) return;
  calls.Log.Add(5, "Verarbeite: " + fields[7]);
  calls.Evaluate(fields[7]);
}

}  // namespace

TPocsagFormat PocsagFormat(bool dical, bool lardis) {
  if (dical) return TPocsagFormat::Dical;
  return lardis ? TPocsagFormat::Lardis : TPocsagFormat::Standard;
}

bool RicListed(std::string_view riclist, std::string_view key) {
  return key.size() >= kMinKeyLength && riclist.find(key) != std::string_view::npos;
}

void TPocsagReader::Feed(std::string_view bytes, TPocsagFormat format, const TPocsagCalls& calls) {
  const std::string text = AnsiToUtf8(bytes);
  calls.Log.Add(5, "sbuffer: " + text);
  if (format != pendingFormat_) {
    Reset();
    pendingFormat_ = format;
  }
  // Whatever fails here (the RIC list unreadable, the evaluation) ends this read event without a
  // log line, as the decoder channel has always done; the lines that arrived are logged already.
  try {
    switch (format) {
      case TPocsagFormat::Dical:
        calls.Evaluate(ReplaceAll(text, "\r\n", ""));
        break;
      case TPocsagFormat::Lardis:
        calls.Log.Add(5, "Lardis: " + text);
        FeedLines(bytes, format, calls);
        break;
      case TPocsagFormat::Standard:
        FeedLines(bytes, format, calls);
        break;
    }
  } catch (...) {
    Reset();
  }
}

void TPocsagReader::FeedLines(std::string_view bytes, TPocsagFormat format,
                              const TPocsagCalls& calls) {
  const std::string_view end = format == TPocsagFormat::Lardis ? "\n" : "\r\n";
  // What is kept holds no complete line end, so a new one can begin at the earliest in its last
  // bytes; searching from there keeps a line that arrives byte by byte linear.
  const std::size_t searchFrom =
      pending_.size() >= end.size() - 1 ? pending_.size() - (end.size() - 1) : 0;
  pending_.append(bytes);
  std::size_t pos = 0;
  for (std::size_t found = pending_.find(end, searchFrom); found != std::string::npos;
       found = pending_.find(end, pos)) {
    const std::string line = AnsiToUtf8(std::string_view(pending_).substr(pos, found - pos));
    pos = found + end.size();
    if (discarding_) {
      discarding_ = false;  // the end of the line that passed the bound
      continue;
    }
    if (format == TPocsagFormat::Lardis) {
      HandleLardisLine(line, calls);
    } else {
      HandleStandardLine(line, calls);
    }
  }
  pending_.erase(0, pos);
  if (pending_.size() > maxPending_) {
    if (!discarding_) {
      calls.Log.Add(3, "Meldung des POCSAG-Auswerters ohne Zeilenende nach " +
                           std::to_string(maxPending_ / 1024) + " KiB verworfen.");
    }
    discarding_ = true;
    // The last byte may be the CR of the CR LF that ends the dropped line.
    pending_.erase(0, pending_.size() - 1);
  }
}

void TPocsagReader::Reset() {
  pending_.clear();
  discarding_ = false;
}

}  // namespace hw
