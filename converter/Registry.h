// The reference systems geowandler knows, by EPSG code: ellipsoid, seven-parameter shift to
// WGS 84 and map projection of each. The table is fixed in the program; the numbers printed by
// the tool end up in incident records, so these parameters are the binding ones.
#pragma once

#include <cstdint>
#include <optional>

namespace hw {

struct TEllipsoid {
  double a = 0;     // semi-major axis in metres
  double invf = 0;  // inverse flattening 1/f

  double Flattening() const { return 1.0 / invf; }
  double SemiMinorAxis() const { return a * (1.0 - Flattening()); }
  // First eccentricity squared, e² = 2f − f².
  double EccentricitySquared() const { return Flattening() * (2.0 - Flattening()); }
};

// Position-vector seven-parameter transformation to WGS 84: translations in metres, rotations
// in arc-seconds, scale difference in parts per million.
struct THelmert {
  double tx = 0, ty = 0, tz = 0;
  double rx = 0, ry = 0, rz = 0;
  double ds = 0;
};

struct TDatum {
  TEllipsoid ellipsoid;
  std::optional<THelmert> toWgs84;  // none: the datum coincides with WGS 84
};

enum class EKind { Geographic, Geocentric, Projected };

enum class EMethod { TransverseMercator, LambertConic2SP, AlbersEqualArea, PseudoMercator };

// Projection parameters, angles in degrees. lat1/lat2 are the standard parallels of the conic
// projections; k0 is used by Transverse Mercator only.
struct TProjection {
  EMethod method = EMethod::TransverseMercator;
  double lon0 = 0, lat0 = 0;
  double k0 = 1;
  double lat1 = 0, lat2 = 0;
  double fe = 0, fn = 0;
};

struct TReferenceSystem {
  EKind kind = EKind::Geographic;
  TDatum datum;
  TProjection projection;  // meaningful for EKind::Projected only
};

// The reference system with this EPSG code, or nothing when the tool does not know the code.
std::optional<TReferenceSystem> FindReferenceSystem(std::int64_t epsg);

}  // namespace hw
