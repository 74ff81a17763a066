// Geodetic <-> geocentric conversion and the Helmert datum shift.
#include "converter/Geocentric.h"

#include <cmath>
#include <numbers>

namespace hw {
namespace {

// One arc-second in radians: 180 · 3600 = 648000 arc-seconds make π.
constexpr double kArcSecond = std::numbers::pi / 648000.0;

// The position-vector formula for the parameters as given; the reverse direction calls it with
// every parameter negated.
TCartesian PositionVector(double tx, double ty, double tz, double rxSec, double rySec, double rzSec,
                          double ds, const TCartesian& c) {
  const double rx = rxSec * kArcSecond, ry = rySec * kArcSecond, rz = rzSec * kArcSecond;
  // The scale difference is in parts per million: ds = 6.7 gives s = 1.0000067.
  const double s = 1.0 + ds * 1e-6;
  // Small-angle rotation matrix with rz, ry and rx off the diagonal; this holds only for rotations
  // of a few arc-seconds.
  return {s * (c.x - rz * c.y + ry * c.z) + tx, s * (rz * c.x + c.y - rx * c.z) + ty,
          s * (-ry * c.x + rx * c.y + c.z) + tz};
}

}  // namespace

// n is the prime-vertical radius of curvature; at the equator n = a, and z uses the reduced n(1 −
// e²).
TCartesian GeodeticToGeocentric(const TEllipsoid& ellipsoid, const TGeodetic& g) {
  const double e2 = ellipsoid.EccentricitySquared();
  const double sinLat = std::sin(g.lat);
  const double n = ellipsoid.a / std::sqrt(1.0 - e2 * sinLat * sinLat);
  return {(n + g.h) * std::cos(g.lat) * std::cos(g.lon),
          (n + g.h) * std::cos(g.lat) * std::sin(g.lon), (n * (1.0 - e2) + g.h) * sinLat};
}

TGeodetic GeocentricToGeodetic(const TEllipsoid& ellipsoid, const TCartesian& c) {
  const double a = ellipsoid.a;
  const double b = ellipsoid.SemiMinorAxis();
  const double e2 = ellipsoid.EccentricitySquared();
  const double ep2b = a * a * e2 / b;  // e′²·b
  const double p = std::hypot(c.x, c.y);
  // theta is the parametric-latitude first guess that Bowring's single correction step starts
  // from.
  const double theta = std::atan(a * c.z / (p * b));
  const double sinTheta = std::sin(theta), cosTheta = std::cos(theta);
  const double lat = std::atan((c.z + ep2b * sinTheta * sinTheta * sinTheta) /
                               (p - e2 * a * cosTheta * cosTheta * cosTheta));
  const double sinLat = std::sin(lat);
  const double n = a / std::sqrt(1.0 - e2 * sinLat * sinLat);
  // Height comes from the horizontal distance p divided by cos(lat), minus n; longitude uses
  // atan2, so all four quadrants come out right.
  return {std::atan2(c.y, c.x), lat, p / std::cos(lat) - n};
}

TCartesian HelmertToWgs84(const THelmert& p, const TCartesian& c) {
  return PositionVector(p.tx, p.ty, p.tz, p.rx, p.ry, p.rz, p.ds, c);
}

TCartesian HelmertFromWgs84(const THelmert& p, const TCartesian& c) {
  return PositionVector(-p.tx, -p.ty, -p.tz, -p.rx, -p.ry, -p.rz, -p.ds, c);
}

}  // namespace hw
