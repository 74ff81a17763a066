// The time stamps the mail and SDS channels write into section Debug of the ini file at the start
// and the end of every run. They only show an administrator that a channel is alive; a stamp that
// cannot be written (the program folder's disk full or read-only) must not hold back the run and
// its alarms, so it is logged and the run goes on.
#pragma once

#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "takeover/Kontext.h"

namespace hw {

// The stamp written there, also by the service's sign of life: local date, one blank, local time
// of `clock`.
std::string DebugTimeStamp(const TClock& clock);

// Writes Debug/`key` as DebugTimeStamp(k.Clock). Never throws: a failure is logged at level 3.
void WriteDebugTime(TKontext& k, std::string_view key) noexcept;

}  // namespace hw
