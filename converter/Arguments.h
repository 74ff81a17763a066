// The text forms of geowandler's command line and output. None of them depends on the process
// locale: numbers are read and written with '.' as the decimal separator, always.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "converter/Conversion.h"

namespace hw {

// A decimal integer with an optional sign, the whole text, inside the 64-bit range.
bool ParseEpsgCode(std::string_view text, std::int64_t& code);

// A decimal number, the whole text: optional sign, digits with an optional '.' and fraction (at
// least one digit in all), optional exponent. No blanks, no "inf"/"nan", no hexadecimal form, no
// decimal comma; a value beyond the range of a double is not accepted either.
bool ParseCoordinate(std::string_view text, double& value);

// "%.9f %.9f": fixed-point, nine decimals, '.' as separator, one blank, no line end.
std::string FormatPair(const TPair& pair);

}  // namespace hw
