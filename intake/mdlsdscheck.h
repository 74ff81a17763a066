// SDS polling: short data messages of the radio network that another component of the dispatch
// system stores in MESSAGING. A poll reads the text messages newer than the bookmark
// ES_LASTSDSCHECK in OPTIONEN, filters them by sender, by a 15-minute duplicate window and by the
// pattern CheckSDS/RegEx, and hands each accepted text to the evaluation. The bookmark moves
// past a message before it is handled, so a message is looked at once, also across restarts.
#pragma once

#include <functional>
#include <string>

#include "takeover/Kontext.h"

namespace hw {

class TSDSCheck {
 public:
  // `evaluate` gets the text of each accepted message and should report its own failures; an
  // exception from it is logged as a failure of that message. `k` must outlive the check.
  TSDSCheck(TKontext& k, std::function<void(const std::string& text)> evaluate);

  // The sender filter as the start sequence read it (sds_absender, check_absender). Until it is
  // set, the filter is on with the empty sender: no radio's message is selected.
  void SetAbsender(std::string absender, bool checkAbsender);

  // Creates the bookmark when it is missing, at the highest message ID there is, so that messages
  // stored before the first start are never evaluated. Never throws; errors are logged.
  void InitSDSBookmark();

  // One poll (sdstimer, and the central server's "UPDATE|MESSAGING"). Never throws; errors are
  // logged. An invalid CheckSDS/RegEx ends the poll before the bookmark moves.
  void PollSDS();

 private:
  void Handle(std::int32_t id, const std::string& inhalt, const std::string& pattern);

  TKontext& k_;
  std::function<void(const std::string&)> evaluate_;
  std::string absender_;
  bool checkAbsender_ = true;
};

}  // namespace hw
