// "%s"/"%d" formatting with run-time checks of the argument list.
#include "platform/Format.h"

#include <stdexcept>

namespace hw {

std::string Format(std::string_view format, std::initializer_list<FormatArg> args) {
  std::string out;
  // Estimates 16 characters per argument so that most results need no second allocation.
  out.reserve(format.size() + 16 * args.size());
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    if (i + 1 == format.size()) throw std::invalid_argument("Format: '%' at the end of the format");
    const char spec = format[++i];
    // "%%" writes one '%' and uses no argument.
    if (spec == '%') {
      out += '%';
      continue;
    }
    if (spec != 's' && spec != 'd') {
      throw std::invalid_argument(std::string("Format: unknown placeholder %") + spec);
    }
    if (next == args.end()) throw std::invalid_argument("Format: too few arguments");
    const FormatArg& arg = *next++;
    // The argument's kind must match its placeholder and nothing is converted: an integer for %s
    // throws.
    if (spec == 's' && std::holds_alternative<std::string_view>(arg)) {
      out += std::get<std::string_view>(arg);
    } else if (spec == 'd' && std::holds_alternative<std::int64_t>(arg)) {
      out += std::to_string(std::get<std::int64_t>(arg));
    } else {
      throw std::invalid_argument(std::string("Format: argument does not fit %") + spec);
    }
  }
  // Format("%s", {"a", "b"}) throws here, after the output is already built.
  if (next != args.end()) throw std::invalid_argument("Format: too many arguments");
  return out;
}

std::string FormatForLog(std::string_view format, std::initializer_list<FormatArg> args) {
  try {
    return Format(format, args);
  } catch (const std::invalid_argument& e) {
    // The unformatted text keeps its placeholders. Only std::invalid_argument is caught; other
    // exceptions, such as std::bad_alloc, still propagate.
    return std::string(format) + " [Formatfehler: " + e.what() + "]";
  }
}

}  // namespace hw
