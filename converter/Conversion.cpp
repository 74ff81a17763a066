// Source system -> geocentric WGS 84 -> target system.
#include "converter/Conversion.h"

#include <numbers>

#include "converter/Geocentric.h"
#include "converter/Projections.h"

namespace hw {
namespace {

// Factor from degrees to radians; geographic pairs and projection parameters are in degrees, while
// the geocentric and projection functions work in radians.
constexpr double kDegree = std::numbers::pi / 180.0;

// Z, or the height, is always 0 because a pair has no third component. Projected input goes
// through the inverse projection, and its height is reset before the geocentric step. The Helmert
// shift runs only when the datum has one; otherwise the datum's geocentric frame is used as WGS 84
// unchanged.
TCartesian ToGeocentricWgs84(const TReferenceSystem& rs, const TPair& in) {
  const TEllipsoid& ellipsoid = rs.datum.ellipsoid;
  TCartesian c;
  switch (rs.kind) {
    case EKind::Geocentric:
      c = {in.first, in.second, 0};
      break;
    case EKind::Geographic:
      c = GeodeticToGeocentric(ellipsoid, {in.first * kDegree, in.second * kDegree, 0});
      break;
    case EKind::Projected: {
      TGeodetic g = ProjectInverse(rs.projection, ellipsoid, {in.first, in.second});
      g.h = 0;
      c = GeodeticToGeocentric(ellipsoid, g);
      break;
    }
  }
  return rs.datum.toWgs84 ? HelmertToWgs84(*rs.datum.toWgs84, c) : c;
}

// Runs the steps of ToGeocentricWgs84 in reverse order: datum shift first, then the target's kind.
// The geodetic height found along the way is dropped, and geographic output comes back as
// longitude, then latitude, in degrees.
TPair FromGeocentricWgs84(const TReferenceSystem& rs, const TCartesian& wgs84) {
  const TCartesian c = rs.datum.toWgs84 ? HelmertFromWgs84(*rs.datum.toWgs84, wgs84) : wgs84;
  if (rs.kind == EKind::Geocentric) return {c.x, c.y};
  const TGeodetic g = GeocentricToGeodetic(rs.datum.ellipsoid, c);
  if (rs.kind == EKind::Geographic) return {g.lon / kDegree, g.lat / kDegree};
  const TPlanar xy = ProjectForward(rs.projection, rs.datum.ellipsoid, g.lon, g.lat);
  return {xy.easting, xy.northing};
}

}  // namespace

TPair ConvertPair(const TReferenceSystem& source, const TPair& in, const TReferenceSystem& target) {
  return FromGeocentricWgs84(target, ToGeocentricWgs84(source, in));
}

}  // namespace hw
