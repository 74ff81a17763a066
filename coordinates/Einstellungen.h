// The keys of halvoranwache.ini that the coordinate determination reads.
#pragma once

#include "platform/IniKeys.h"

namespace hw::einstellungen {

// Online geocoding request template. Its address carries the geocoding service's access key, so
// it has no built-in value: an installation that geocodes online sets it here.
inline constexpr IniText KoordinatenUrl{"Koordinaten", "URL", ""};
// PEM file of the certificate authorities the geocoding server's certificate must chain to
// (relative to the program folder); empty: the system's trusted roots.
inline constexpr IniText KoordinatenSslCa{"Koordinaten", "SslCa", ""};

inline constexpr TIniKey kCoordinatesKeys[] = {KoordinatenUrl, KoordinatenSslCa};

}  // namespace hw::einstellungen
