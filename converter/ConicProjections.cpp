// The two conic projections of the registry: Lambert Conic Conformal with two standard
// parallels (EPSG method 9802) and Albers Equal Area (EPSG method 9822).
#include <cmath>
#include <numbers>

#include "converter/Projections.h"

namespace hw {
namespace {

// Projection parameters (lat0, lat1, lat2, lon0) are in degrees and converted with this factor.
// The lon and lat passed to the forward functions are already radians, and the inverse functions
// return radians.
constexpr double kDegree = std::numbers::pi / 180.0;
constexpr double kHalfPi = std::numbers::pi / 2;

// m = cos φ / √(1 − e² sin² φ), common to both conic projections.
double ParallelRadiusFactor(double e2, double lat) {
  // On a sphere (e² = 0) this is cos φ, for example 0.5 at 60°.
  const double s = std::sin(lat);
  return std::cos(lat) / std::sqrt(1 - e2 * s * s);
}

// Lambert's t = tan(π/4 − φ/2) / ((1 − e sin φ)/(1 + e sin φ))^(e/2).
double LambertT(double e, double lat) {
  // With e = 0 this reduces to tan(π/4 − φ/2), which is 1 at the equator.
  const double es = e * std::sin(lat);
  return std::tan(std::numbers::pi / 4 - lat / 2) / std::pow((1 - es) / (1 + es), e / 2);
}

// The cone constant n, the factor F and the radius rF of the latitude of origin.
struct TLambertCone {
  double n, f, rF;
};

// The cone is recomputed from the parameters on every forward and inverse call. The two standard
// parallels must differ, because equal ones make both logarithm differences zero and n becomes
// NaN.
TLambertCone LambertCone(const TProjection& p, const TEllipsoid& ellipsoid) {
  const double e2 = ellipsoid.EccentricitySquared();
  const double e = std::sqrt(e2);
  const double lat1 = p.lat1 * kDegree, lat2 = p.lat2 * kDegree;
  const double m1 = ParallelRadiusFactor(e2, lat1), m2 = ParallelRadiusFactor(e2, lat2);
  const double t1 = LambertT(e, lat1), t2 = LambertT(e, lat2);
  const double n = (std::log(m1) - std::log(m2)) / (std::log(t1) - std::log(t2));
  const double f = m1 / (n * std::pow(t1, n));
  // rF = a F t0^n is the radius at the latitude of origin. So at lat = lat0 and lon = lon0, θ = 0
  // and r = rF, and the forward result is exactly (fe, fn).
  return {n, f, ellipsoid.a * f * std::pow(LambertT(e, p.lat0 * kDegree), n)};
}

// Albers' q-like term α = (1 − e²)[sin φ / (1 − e² sin² φ) − 1/(2e) ln((1 − e sin φ)/(1 + e sin
// φ))].
double AlbersAlpha(double e2, double lat) {
  // The log term divides by 2e, so the ellipsoid needs e² > 0; at e = 0 it becomes 0/0.
  const double e = std::sqrt(e2);
  const double s = std::sin(lat);
  return (1 - e2) * (s / (1 - e2 * s * s) - std::log((1 - e * s) / (1 + e * s)) / (2 * e));
}

struct TAlbersCone {
  double n, c, rho0;
};

TAlbersCone AlbersCone(const TProjection& p, const TEllipsoid& ellipsoid) {
  const double e2 = ellipsoid.EccentricitySquared();
  const double lat1 = p.lat1 * kDegree, lat2 = p.lat2 * kDegree;
  const double m1 = ParallelRadiusFactor(e2, lat1), m2 = ParallelRadiusFactor(e2, lat2);
  const double alpha1 = AlbersAlpha(e2, lat1), alpha2 = AlbersAlpha(e2, lat2);
  // As for Lambert, equal standard parallels make n the quotient 0/0.
  const double n = (m1 * m1 - m2 * m2) / (alpha2 - alpha1);
  const double c = m1 * m1 + n * alpha1;
  // rho0 uses the same radius formula as AlbersForward, taken at the latitude of origin.
  const double rho0 = ellipsoid.a * std::sqrt(c - n * AlbersAlpha(e2, p.lat0 * kDegree)) / n;
  return {n, c, rho0};
}

}  // namespace

TPlanar LambertConicForward(const TProjection& p, const TEllipsoid& ellipsoid, double lon,
                            double lat) {
  const TLambertCone cone = LambertCone(p, ellipsoid);
  const double e = std::sqrt(ellipsoid.EccentricitySquared());
  const double r = ellipsoid.a * cone.f * std::pow(LambertT(e, lat), cone.n);
  const double theta = cone.n * (lon - p.lon0 * kDegree);
  return {p.fe + r * std::sin(theta), p.fn + cone.rF - r * std::cos(theta)};
}

TGeodetic LambertConicInverse(const TProjection& p, const TEllipsoid& ellipsoid,
                              const TPlanar& xy) {
  const TLambertCone cone = LambertCone(p, ellipsoid);
  const double e = std::sqrt(ellipsoid.EccentricitySquared());
  // With a negative n, the radius and both atan2 arguments take n's sign, so θ comes out in the
  // cone's own frame.
  const double sign = cone.n < 0 ? -1.0 : 1.0;
  const double dx = xy.easting - p.fe;
  const double dy = cone.rF - (xy.northing - p.fn);
  const double r = sign * std::hypot(dx, dy);
  // This inverts r = a F t^n for t.
  const double t = std::pow(r / (ellipsoid.a * cone.f), 1 / cone.n);
  const double theta = std::atan2(sign * dx, sign * dy);
  // The start is the latitude with e = 0, and five fixed passes of the conformal formula refine
  // it; there is no convergence test.
  double lat = kHalfPi - 2 * std::atan(t);
  for (int i = 0; i < 5; ++i) {
    const double es = e * std::sin(lat);
    lat = kHalfPi - 2 * std::atan(t * std::pow((1 - es) / (1 + es), e / 2));
  }
  // Longitude is θ/n plus lon0, in radians, and the third member is set to 0.
  return {theta / cone.n + p.lon0 * kDegree, lat, 0};
}

TPlanar AlbersForward(const TProjection& p, const TEllipsoid& ellipsoid, double lon, double lat) {
  const TAlbersCone cone = AlbersCone(p, ellipsoid);
  const double alpha = AlbersAlpha(ellipsoid.EccentricitySquared(), lat);
  const double rho = ellipsoid.a * std::sqrt(cone.c - cone.n * alpha) / cone.n;
  const double theta = cone.n * (lon - p.lon0 * kDegree);
  return {p.fe + rho * std::sin(theta), p.fn + cone.rho0 - rho * std::cos(theta)};
}

TGeodetic AlbersInverse(const TProjection& p, const TEllipsoid& ellipsoid, const TPlanar& xy) {
  const TAlbersCone cone = AlbersCone(p, ellipsoid);
  const double e2 = ellipsoid.EccentricitySquared();
  const double e = std::sqrt(e2);
  const double e4 = e2 * e2, e6 = e4 * e2;
  const double sign = cone.n < 0 ? -1.0 : 1.0;
  const double dx = xy.easting - p.fe;
  const double dy = cone.rho0 - (xy.northing - p.fn);
  const double rho = std::hypot(dx, dy);
  const double a = ellipsoid.a;
  // This inverts rho = a √(c − nα)/n for α.
  const double alpha = (cone.c - rho * rho * cone.n * cone.n / (a * a)) / cone.n;
  const double theta = std::atan2(sign * dx, sign * dy);
  // The divisor is α at φ = 90°, which is 1 − (1 − e²)/(2e) ln((1 − e)/(1 + e)). So β is the
  // arcsine of α over its polar value, and it reaches ±90° at the poles.
  const double beta = std::asin(alpha / (1 - (1 - e2) / (2 * e) * std::log((1 - e) / (1 + e))));
  // Geodetic latitude comes from β by a series with terms in e², e⁴ and e⁶, without iteration.
  const double lat = beta + (e2 / 3 + 31 * e4 / 180 + 517 * e6 / 5040) * std::sin(2 * beta) +
                     (23 * e4 / 360 + 251 * e6 / 3780) * std::sin(4 * beta) +
                     (761 * e6 / 45360) * std::sin(6 * beta);
  return {p.lon0 * kDegree + theta / cone.n, lat, 0};
}

}  // namespace hw
