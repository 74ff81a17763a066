// Splits the bytes received from the central server into frames (STX, Base64 body, ETX) and
// notices the life-sign poll ENQ. No I/O: the link feeds it the bytes of each read event.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace hw {

inline constexpr char kStx = '\x02';
inline constexpr char kEtx = '\x03';
inline constexpr char kEnq = '\x05';
inline constexpr char kAck = '\x06';

class TFrameReader {
 public:
  // What one read event brought.
  struct TReadResult {
    bool bEnq = false;                // at least one ENQ among the new bytes: answer one ACK
    std::vector<std::string> frames;  // complete frame bodies, in order of arrival
    bool bOverflow = false;           // an unfinished frame grew beyond the limit and was dropped
  };

  // `max_frame` bounds the bytes (STX included) kept for a frame whose ETX has not arrived yet.
  explicit TFrameReader(std::size_t max_frame = 64 * 1024) : max_frame_(max_frame) {}
  TFrameReader(const TFrameReader&) = delete;
  TFrameReader& operator=(const TFrameReader&) = delete;

  // Takes the bytes of one read event. Bytes before an STX and outside frames are ignored
  // (ENQ only counts). A frame runs from an STX to the first ETX after it; one whose ETX has
  // not arrived yet is kept and completed by the following read events, so a frame split by
  // TCP is not lost.
  TReadResult Feed(std::string_view bytes);

  // Drops an unfinished frame, for a new connection or after the rest of a read event was
  // abandoned because one of its frames could not be handled.
  void Reset() { pending_.clear(); }

  // Bytes of an unfinished frame (from its STX on) kept for the next read event.
  std::size_t Pending() const { return pending_.size(); }

 private:
  std::size_t max_frame_;
  std::string pending_;  // empty, or starts with STX and holds no ETX
};

}  // namespace hw
