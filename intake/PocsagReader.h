// The line handling of the POCSAG decoder connection: turns the bytes of each read event into the
// alarm texts the decoder forwards, in one of three line formats, with the log lines that show
// what arrived. No I/O of its own: the connection feeds it the bytes, and what it needs from
// outside (the log, the RIC list, the evaluation) comes through the calls it is given.
//
// Formats:
// - standard: lines end with CR LF, fields are separated by tabs: "POC", the pager address (RIC),
//   the function, the text. A "POC" line whose address key (RIC directly followed by function) is
//   listed in riclist.txt hands on its text.
// - Lardis: lines end with LF, fields are separated by commas; a line that begins with "History:1"
//   hands on its eighth field.
// - DICAL: the whole read event is one message, handed on with every CR LF removed.
//
// In the two line formats a line that has not ended yet is kept and completed by the next read
// event, so a message that TCP splits is still handled once. What is kept is bounded; a line that
// grows beyond the bound is dropped with a log line. A line too short for its format is skipped,
// without ending the handling of the lines after it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "intake/EvaluatePocsag.h"
#include "platform/Log.h"

namespace hw {

enum class TPocsagFormat { Standard, Lardis, Dical };

// The format the settings choose: DICAL wins over Lardis, neither is the standard format.
TPocsagFormat PocsagFormat(bool dical, bool lardis);

// True when `key` counts as listed in the text of riclist.txt: it occurs anywhere in that text
// and is longer than 5 characters.
bool RicListed(std::string_view riclist, std::string_view key);

struct TPocsagCalls {
  TLog& Log;
  // The text of riclist.txt, read anew for every "POC" line. Throws when the file cannot be read;
  // that ends the handling of the read event without a log line.
  std::function<std::string()> ReadRicList;
  // Takes one alarm text. Expected not to throw; if it does, the handling of the read event ends
  // without a log line.
  TEvaluatePocsag Evaluate;
};

class TPocsagReader {
 public:
  static constexpr std::size_t kMaxPending = 64 * 1024;

  // `maxPending` bounds the bytes of an unfinished line kept for the next read event.
  explicit TPocsagReader(std::size_t maxPending = kMaxPending) : maxPending_(maxPending) {}
  TPocsagReader(const TPocsagReader&) = delete;
  TPocsagReader& operator=(const TPocsagReader&) = delete;

  // Handles the bytes (Windows-1252) of one read event in `format`. An unfinished line kept from
  // a read event in another format is dropped first. When the RIC list cannot be read or the
  // evaluation throws, the rest of the read event is abandoned, an unfinished line at its end
  // included.
  void Feed(std::string_view bytes, TPocsagFormat format, const TPocsagCalls& calls);

  // Drops an unfinished line, for a new connection.
  void Reset();

  // Bytes of an unfinished line kept for the next read event.
  std::size_t Pending() const { return pending_.size(); }

 private:
  void FeedLines(std::string_view bytes, TPocsagFormat format, const TPocsagCalls& calls);

  std::size_t maxPending_;
  std::string pending_;  // the start of a line whose end has not arrived, as received
  TPocsagFormat pendingFormat_ = TPocsagFormat::Standard;
  bool discarding_ = false;  // the line under way passed the bound; dropped up to its end
};

}  // namespace hw
