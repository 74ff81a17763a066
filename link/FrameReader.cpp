// Frame splitting of the telegram link.
#include "link/FrameReader.h"

namespace hw {

TFrameReader::TReadResult TFrameReader::Feed(std::string_view bytes) {
  TReadResult result;
  result.bEnq = bytes.find(kEnq) != std::string_view::npos;

  // The kept unfinished frame goes before the new bytes; pending_ is cleared because a moved-from
  // string has no guaranteed contents.
  std::string text = std::move(pending_);
  pending_.clear();
  text.append(bytes);

  std::size_t pos = 0;
  while (true) {
    const std::size_t stx = text.find(kStx, pos);
    if (stx == std::string::npos) break;
    const std::size_t etx = text.find(kEtx, stx + 1);
    if (etx == std::string::npos) {
      // More than max_frame_ bytes from the STX on without an ETX: the frame is dropped and
      // pending_ stays empty, so later bytes before the next STX are ignored.
      if (text.size() - stx > max_frame_) {
        result.bOverflow = true;
      } else {
        pending_ = text.substr(stx);
      }
      break;
    }
    result.frames.push_back(text.substr(stx + 1, etx - stx - 1));
    pos = etx + 1;
  }
  return result;
}

}  // namespace hw
