// Coordinates of an incident. FindKoordinaten looks the position up when the alarm brought none:
// the known object, the house number, the online geocoding service (only when the centre
// configured one), the street, in this order, storing the first hit. TransformKoordinaten turns
// Gauss-Krüger coordinates that the alarm brought into WGS 84 longitude and latitude through
// geowandler. KOORDX is the east value (longitude), KOORDY the north value (latitude).
#pragma once

#include <string>
#include <string_view>

#include "takeover/Kontext.h"

namespace hw {

// Finds and stores the incident's coordinates with their source in KOORD_SOURCE, then sends
// "MAP|EINSATZ|" and the number; sends nothing when nothing was found. The online step asks
// k.GeocodingRequest, and is skipped with a level-7 line while that seam or the URL template
// Koordinaten/URL is empty, so no address leaves the service unless configured. Logs its
// progress and failures and never throws.
void FindKoordinaten(TKontext& k, const std::string& einsatznummer);

// Converts `kx`/`ky` (Gauss-Krüger zone 4, EPSG 31468, right and high value, regional or "."
// decimal separator) to WGS 84 (EPSG 4326) with the geowandler in k.ToolFolder and writes the
// pair into KOORDX/KOORDY. When either value is empty, or the tool delivers no pair, nothing is
// written. Logs its failures and never throws; sends no telegram.
void TransformKoordinaten(TKontext& k, const std::string& einsatznummer, const std::string& kx,
                          const std::string& ky);

// A value for the request template: blanks become "+", ä/ö/ü/ß (either case) "ae"/"oe"/"ue"/
// "ss", and every other byte outside A-Z, a-z, 0-9 and "-._~" is percent-encoded (a "+" of the
// value too).
std::string GeocodingText(std::string_view value);

// "latitude|longitude" from the first "lat":"..." of a geocoding answer and the first "lon":"..."
// after it, with "," written as "."; empty when the answer holds no such complete pair.
std::string ParseGeocodingAnswer(std::string_view answer);

}  // namespace hw
