// Fuzzes geowandler's command line: the input is split at NUL bytes into the arguments. Every
// argument list must give either nothing or one pair in the fixed "%.9f %.9f" form, never both
// a pair and a message, and never a crash.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "converter/Geowandler.h"

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// One number: optional '-', at least one digit, '.', exactly nine digits.
bool FixedNine(std::string_view s) {
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  const std::size_t dot = s.find('.');
  if (dot == 0 || dot == std::string_view::npos || s.size() - dot - 1 != 9) return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (i != dot && !IsDigit(s[i])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> args;
  for (std::size_t start = 0; start <= input.size() && args.size() < 8;) {
    const std::size_t nul = std::min(input.find('\0', start), input.size());
    args.push_back(input.substr(start, nul - start));
    start = nul + 1;
  }
  const hw::TGeowandlerResult r = hw::RunGeowandler(args);
  if (args.size() < 3 && (r.message.empty() || !r.output.empty())) std::abort();
  if (r.output.empty()) return 0;
  if (!r.message.empty()) std::abort();
  const std::size_t blank = r.output.find(' ');
  if (blank == std::string_view::npos || !FixedNine(std::string_view(r.output).substr(0, blank)) ||
      !FixedNine(std::string_view(r.output).substr(blank + 1)))
    std::abort();
  return 0;
}
