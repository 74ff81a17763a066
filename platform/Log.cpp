// The formatting form of TLog::Add.
#include "platform/Log.h"

namespace hw {

void TLog::Add(int level, std::string_view format, std::initializer_list<FormatArg> args) noexcept {
  try {
    Add(level, FormatForLog(format, args));
  } catch (...) {  // out of memory while formatting: nothing sensible is left to write
  }
}

}  // namespace hw
