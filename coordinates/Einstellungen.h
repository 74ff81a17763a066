// The keys of halvoranwache.ini that the coordinate determination reads.
#pragma once

#include "platform/IniKeys.h"

namespace hw::einstellungen {

// Online geocoding request template. Its address carries the geocoding service's access key, so
// it has no built-in value: an installation that geocodes online sets it here.
inline constexpr IniText KoordinatenUrl{"Koordinaten", "URL", ""};

inline constexpr TIniKey kCoordinatesKeys[] = {KoordinatenUrl};

}  // namespace hw::einstellungen
