// Where the service's parts write their log lines: a level (0 most severe, see the log file) and
// a German text. Writing never fails towards the caller: a log that cannot take a line deals with
// that itself, so that no handler is ever cut short by its own log line.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/Format.h"

namespace hw {

class TLog {
 public:
  virtual void Add(int level, std::string_view text) noexcept = 0;
  // Formats with hw::Format; a wrong call still writes the format text, with the reason.
  void Add(int level, std::string_view format, std::initializer_list<FormatArg> args) noexcept;

 protected:
  ~TLog() = default;
};

}  // namespace hw
