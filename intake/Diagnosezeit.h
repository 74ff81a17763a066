// The time stamps the mail and SDS channels write into section Debug of the ini file at the start
// and the end of every run. They only show an administrator that a channel is alive; a stamp that
// cannot be written (the program folder's disk full or read-only) must not hold back the run and
// its alarms, so it is logged and the run goes on.
#pragma once

#include <string_view>

#include "takeover/Kontext.h"

namespace hw {

// Writes Debug/`key` as local date, one blank, local time (k.Clock). Never throws: a failure is
// logged at level 3.
void WriteDebugTime(TKontext& k, std::string_view key) noexcept;

}  // namespace hw
