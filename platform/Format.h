// printf-like formatting with "%s" and "%d" placeholders (and "%%"), used by the log and the
// query helpers. Arguments are checked at run time.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace hw {

using FormatArg = std::variant<std::string_view, std::int64_t>;

// Replaces each placeholder by the next argument: "%s" takes a text, "%d" an integer. Throws
// std::invalid_argument when a placeholder is unknown, or arguments are missing or left over,
// or their kind does not fit.
std::string Format(std::string_view format, std::initializer_list<FormatArg> args);

// As Format, but a wrong call gives the format text followed by " [Formatfehler: <reason>]", so a
// log line is never lost to a mistake in its arguments.
std::string FormatForLog(std::string_view format, std::initializer_list<FormatArg> args);

}  // namespace hw
