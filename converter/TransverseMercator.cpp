// Transverse Mercator, EPSG method 9807 (the series of the USGS/JHS formulas). The series is
// exact to about a millimetre within a few degrees of the central meridian, which covers the
// Gauss-Krüger, UTM and state-plane zones of the registry; beyond that it drifts slowly.
#include <cmath>
#include <numbers>

#include "converter/Projections.h"

namespace hw {
namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// Meridian arc from the equator to latitude `lat`, to the e⁶ terms.
double MeridianArc(double a, double e2, double lat) {
  // The series coefficients in e², e⁴ and e⁶; at lat = 0 the arc is 0. The inverse reuses the
  // leading coefficient to get the rectifying latitude.
  const double e4 = e2 * e2, e6 = e4 * e2;
  return a * ((1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256) * lat -
              (3 * e2 / 8 + 3 * e4 / 32 + 45 * e6 / 1024) * std::sin(2 * lat) +
              (15 * e4 / 256 + 45 * e6 / 1024) * std::sin(4 * lat) -
              (35 * e6 / 3072) * std::sin(6 * lat));
}

}  // namespace

TPlanar TransverseMercatorForward(const TProjection& p, const TEllipsoid& ellipsoid, double lon,
                                  double lat) {
  const double a = ellipsoid.a;
  const double e2 = ellipsoid.EccentricitySquared();
  // Second eccentricity squared, e′² = e²/(1 − e²).
  const double ep2 = e2 / (1 - e2);
  const double sinLat = std::sin(lat), cosLat = std::cos(lat), tanLat = std::tan(lat);
  const double t = tanLat * tanLat;
  const double c = ep2 * cosLat * cosLat;
  // Longitude difference from the central meridian, scaled by cos(lat), in radians; for a UTM zone
  // 32 point at 10° east, Δλ = 1° ≈ 0.01745 rad.
  const double aa = (lon - p.lon0 * kDegree) * cosLat;
  const double nu = a / std::sqrt(1 - e2 * sinLat * sinLat);
  const double m = MeridianArc(a, e2, lat);
  // The arc to the origin latitude; with lat0 = 0, m0 = 0, so northings count from the equator
  // plus fn.
  const double m0 = MeridianArc(a, e2, p.lat0 * kDegree);
  const double a2 = aa * aa, a3 = a2 * aa, a4 = a3 * aa, a5 = a4 * aa, a6 = a5 * aa;

  // The easting uses the odd powers of aa, the northing the even ones. On the central meridian aa
  // = 0, which leaves easting = fe and northing = fn + k0·(m − m0).
  const double easting =
      p.fe +
      p.k0 * nu * (aa + (1 - t + c) * a3 / 6 + (5 - 18 * t + t * t + 72 * c - 58 * ep2) * a5 / 120);
  const double northing =
      p.fn + p.k0 * (m - m0 +
                     nu * tanLat *
                         (a2 / 2 + (5 - t + 9 * c + 4 * c * c) * a4 / 24 +
                          (61 - 58 * t + t * t + 600 * c - 330 * ep2) * a6 / 720));
  return {easting, northing};
}

TGeodetic TransverseMercatorInverse(const TProjection& p, const TEllipsoid& ellipsoid,
                                    const TPlanar& xy) {
  const double a = ellipsoid.a;
  const double e2 = ellipsoid.EccentricitySquared();
  const double e4 = e2 * e2, e6 = e4 * e2;
  const double ep2 = e2 / (1 - e2);
  // Reverses the northing: remove fn, undo k0, and add back the arc to the origin latitude.
  const double m1 = MeridianArc(a, e2, p.lat0 * kDegree) + (xy.northing - p.fn) / p.k0;
  // Rectifying latitude: the arc divided by a times the same leading coefficient as in
  // MeridianArc.
  const double mu = m1 / (a * (1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256));
  const double root = std::sqrt(1 - e2);
  const double e1 = (1 - root) / (1 + root);
  const double e1_2 = e1 * e1, e1_3 = e1_2 * e1, e1_4 = e1_3 * e1;
  // Footpoint latitude: the latitude on the central meridian whose arc equals m1, found by the e1
  // series in sin(2μ) to sin(8μ).
  const double lat1 = mu + (3 * e1 / 2 - 27 * e1_3 / 32) * std::sin(2 * mu) +
                      (21 * e1_2 / 16 - 55 * e1_4 / 32) * std::sin(4 * mu) +
                      (151 * e1_3 / 96) * std::sin(6 * mu) + (1097 * e1_4 / 512) * std::sin(8 * mu);

  const double sinLat1 = std::sin(lat1), cosLat1 = std::cos(lat1), tanLat1 = std::tan(lat1);
  const double w = 1 - e2 * sinLat1 * sinLat1;
  const double nu1 = a / std::sqrt(w);
  // Meridian radius of curvature a(1 − e²)/w^1.5, written as w·sqrt(w).
  const double rho1 = a * (1 - e2) / (w * std::sqrt(w));
  const double t1 = tanLat1 * tanLat1;
  const double c1 = ep2 * cosLat1 * cosLat1;
  // Easting offset in units of the scaled prime-vertical radius; easting = fe gives d = 0, and
  // then lat = lat1 and lon = lon0.
  const double d = (xy.easting - p.fe) / (nu1 * p.k0);
  const double d2 = d * d, d3 = d2 * d, d4 = d3 * d, d5 = d4 * d, d6 = d5 * d;

  const double lat =
      lat1 - (nu1 * tanLat1 / rho1) *
                 (d2 / 2 - (5 + 3 * t1 + 10 * c1 - 4 * c1 * c1 - 9 * ep2) * d4 / 24 +
                  (61 + 90 * t1 + 298 * c1 + 45 * t1 * t1 - 252 * ep2 - 3 * c1 * c1) * d6 / 720);
  // Divides by cos(lat1); a footpoint at a pole makes this non-finite, which the caller's check
  // then catches.
  const double lon = p.lon0 * kDegree +
                     (d - (1 + 2 * t1 + c1) * d3 / 6 +
                      (5 - 2 * c1 + 28 * t1 - 3 * c1 * c1 + 8 * ep2 + 24 * t1 * t1) * d5 / 120) /
                         cosLat1;
  // The inverse has no height, so it is set to 0.
  return {lon, lat, 0};
}

}  // namespace hw
