// The whole behaviour of the geowandler command line, without the process around it: reads the
// arguments, converts, and says what goes to standard output and to standard error. The exit
// status is always 0; a failure shows as an empty output.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace hw {

struct TGeowandlerResult {
  std::string output;   // the converted pair, or empty on every failure
  std::string message;  // for standard error: wrong use, unknown code, unconvertible point
};

// `args` are the arguments after the program name: source code, two coordinates, and the
// target code, used only when there are exactly four (with three, or five and more, the target
// is WGS 84 longitude and latitude). A malformed code or coordinate ends the run silently, as
// the caller expects; arguments after it are not looked at.
TGeowandlerResult RunGeowandler(std::span<const std::string_view> args);

}  // namespace hw
