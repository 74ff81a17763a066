// Dispatch to the projection methods, and the spherical Pseudo-Mercator.
#include "converter/Projections.h"

#include <cmath>
#include <numbers>

namespace hw {

// Each enum value has its own case; the trailing NaN pair is reached only for a value outside the
// four enumerators, and the isfinite check in RunGeowandler then reports the point as
// unconvertible.
TPlanar ProjectForward(const TProjection& p, const TEllipsoid& ellipsoid, double lon, double lat) {
  switch (p.method) {
    case EMethod::TransverseMercator:
      return TransverseMercatorForward(p, ellipsoid, lon, lat);
    case EMethod::LambertConic2SP:
      return LambertConicForward(p, ellipsoid, lon, lat);
    case EMethod::AlbersEqualArea:
      return AlbersForward(p, ellipsoid, lon, lat);
    case EMethod::PseudoMercator:
      return PseudoMercatorForward(ellipsoid, lon, lat);
  }
  return {NAN, NAN};
}

TGeodetic ProjectInverse(const TProjection& p, const TEllipsoid& ellipsoid, const TPlanar& xy) {
  switch (p.method) {
    case EMethod::TransverseMercator:
      return TransverseMercatorInverse(p, ellipsoid, xy);
    case EMethod::LambertConic2SP:
      return LambertConicInverse(p, ellipsoid, xy);
    case EMethod::AlbersEqualArea:
      return AlbersInverse(p, ellipsoid, xy);
    case EMethod::PseudoMercator:
      return PseudoMercatorInverse(ellipsoid, xy);
  }
  return {NAN, NAN, NAN};
}

// Uses the ellipsoid's semi-major axis as the sphere radius and ignores lon0, lat0 and the false
// origin. For example, lon 0, lat 0 gives (0, 0). Towards ±90° the tangent grows without bound, so
// the northing does too.
TPlanar PseudoMercatorForward(const TEllipsoid& ellipsoid, double lon, double lat) {
  return {ellipsoid.a * lon, ellipsoid.a * std::log(std::tan(std::numbers::pi / 4 + lat / 2))};
}

TGeodetic PseudoMercatorInverse(const TEllipsoid& ellipsoid, const TPlanar& xy) {
  // The inverse Gudermannian: northing 0 gives π/2 − 2·atan(1) = 0; height is left 0.
  return {xy.easting / ellipsoid.a,
          std::numbers::pi / 2 - 2 * std::atan(std::exp(-xy.northing / ellipsoid.a)), 0};
}

}  // namespace hw
