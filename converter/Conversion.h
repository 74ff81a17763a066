// Conversion of one coordinate pair between two reference systems of the registry, always
// through geocentric WGS 84.
#pragma once

#include "converter/Registry.h"

namespace hw {

// The first two components of a position in the order of its system's kind: longitude and
// latitude in degrees, easting and northing in metres, or geocentric X and Y in metres.
struct TPair {
  double first = 0, second = 0;
};

// Converts `source` coordinates (height, or geocentric Z, taken as 0) into `target`. No point is
// rejected for lying outside a system's area; where the formulas break down the result holds
// non-finite values.
TPair ConvertPair(const TReferenceSystem& source, const TPair& in, const TReferenceSystem& target);

}  // namespace hw
