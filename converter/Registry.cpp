// The registry of EPSG codes: seven datums and the systems built on them.
#include "converter/Registry.h"

namespace hw {
namespace {

// Semi-major axis in metres and inverse flattening, the two values TEllipsoid derives everything
// else from.
constexpr TEllipsoid kWgs84Ellipsoid{6378137.0, 298.257223563};
constexpr TEllipsoid kGrs80{6378137.0, 298.257222101};
constexpr TEllipsoid kBessel{6377397.155, 299.1528128};
constexpr TEllipsoid kAiry{6377563.396, 299.3249646};

// Datums without a Helmert record are taken as identical to WGS 84, so their geocentric
// coordinates pass through unshifted.
const TDatum kWgs84{kWgs84Ellipsoid, std::nullopt};
const TDatum kEtrs89{kGrs80, std::nullopt};
const TDatum kRgf93{kGrs80, std::nullopt};
const TDatum kNad83{kGrs80, std::nullopt};
// Order as in THelmert: tx, ty, tz in metres, rx, ry, rz in arc-seconds, ds in ppm.
const TDatum kDhdn{kBessel, THelmert{598.1, 73.7, 418.2, 0.202, 0.045, -2.455, 6.7}};
const TDatum kMgi{kBessel, THelmert{577.326, 90.129, 463.919, 5.137, 1.474, 5.297, 2.4232}};
const TDatum kOsgb36{kAiry, THelmert{446.448, -125.157, 542.06, 0.15, 0.247, 0.842, -20.489}};

// The minutes take the sign of the degrees: Dms(13, 20) = 13.3333 and Dms(-85, 50) = -85.8333.
constexpr double Dms(double degrees, double minutes) {
  return degrees < 0 ? degrees - minutes / 60.0 : degrees + minutes / 60.0;
}

TReferenceSystem Geographic(const TDatum& datum) {
  // The empty projection keeps its defaults and is never read for a geographic system.
  return {EKind::Geographic, datum, {}};
}

TReferenceSystem TransverseMercator(const TDatum& datum, double lon0, double lat0, double k0,
                                    double fe, double fn) {
  return {EKind::Projected,
          datum,
          {.method = EMethod::TransverseMercator,
           .lon0 = lon0,
           .lat0 = lat0,
           .k0 = k0,
           .fe = fe,
           .fn = fn}};
}

TReferenceSystem LambertConic(const TDatum& datum, double lon0, double lat0, double lat1,
                              double lat2, double fe, double fn) {
  return {EKind::Projected,
          datum,
          {.method = EMethod::LambertConic2SP,
           .lon0 = lon0,
           .lat0 = lat0,
           .lat1 = lat1,
           .lat2 = lat2,
           .fe = fe,
           .fn = fn}};
}

TReferenceSystem Utm(const TDatum& datum, std::int64_t zone, bool south) {
  // Central meridian 6·zone − 183: zone 32 gives 9° and zone 1 gives −177°. Southern zones get a
  // 10,000,000 m false northing.
  return TransverseMercator(datum, 6.0 * zone - 183.0, 0, 0.9996, 500000, south ? 10000000 : 0);
}

}  // namespace

// Fixed codes are resolved by the switch first, and numbered zone families by the range checks
// after it. Each call builds a fresh TReferenceSystem by value.
std::optional<TReferenceSystem> FindReferenceSystem(std::int64_t epsg) {
  // MGI Austria: the three meridian strips, with and without the 5000 km false northing.
  const double kMgiMeridian[] = {Dms(10, 20), Dms(13, 20), Dms(16, 20)};
  // Indexed by the position within a range, 0 to 2; the range checks below keep the index inside
  // these arrays.
  const double kMgiEasting[] = {150000, 450000, 750000};

  switch (epsg) {
    case 4326:
      return Geographic(kWgs84);
    case 4978:
      return TReferenceSystem{EKind::Geocentric, kWgs84, {}};
    case 3857:
    // Both codes map to the same spherical Pseudo-Mercator on WGS 84.
    case 900913:
      return TReferenceSystem{EKind::Projected, kWgs84, {.method = EMethod::PseudoMercator}};
    case 4258:
      return Geographic(kEtrs89);
    case 3416:
      return LambertConic(kEtrs89, Dms(13, 20), 47.5, 49, 46, 400000, 400000);
    case 31287:
      return LambertConic(kMgi, Dms(13, 20), 47.5, 49, 46, 400000, 400000);
    case 4314:
      return Geographic(kDhdn);
    case 27700:
      return TransverseMercator(kOsgb36, -2, 49, 0.9996012717, 400000, -100000);
    case 4277:
      return Geographic(kOsgb36);
    case 4171:
      return Geographic(kRgf93);
    case 2154:
      return LambertConic(kRgf93, 3, 46.5, 49, 44, 700000, 6600000);
    case 4269:
      return Geographic(kNad83);
    case 6355:
      return TransverseMercator(kNad83, Dms(-85, 50), 30.5, 0.99996, 200000, 0);
    case 6356:
      return TransverseMercator(kNad83, -87.5, 30, 0.999933333, 600000, 0);
    case 6414:
      return TReferenceSystem{EKind::Projected,
                              kNad83,
                              {.method = EMethod::AlbersEqualArea,
                               .lon0 = -120,
                               .lat0 = 0,
                               .lat1 = 34,
                               .lat2 = 40.5,
                               .fe = 0,
                               .fn = -4000000}};
    default:
      break;
  }
  // For example, 31285 gives i = 1, which means central meridian 13°20′ and false easting 450000,
  // with no false northing.
  if (epsg >= 31284 && epsg <= 31286) {
    const auto i = epsg - 31284;
    return TransverseMercator(kMgi, kMgiMeridian[i], 0, 1, kMgiEasting[i], 0);
  }
  // The same three strips with a false northing of −5,000,000 m.
  if (epsg >= 31257 && epsg <= 31259) {
    const auto i = epsg - 31257;
    return TransverseMercator(kMgi, kMgiMeridian[i], 0, 1, kMgiEasting[i], -5000000);
  }
  if (epsg >= 31466 && epsg <= 31469) {  // Gauss-Krüger zones 2 to 5
    // 31467 gives z = 3, so lon0 = 9° and false easting 3,500,000 m; the zone number leads the
    // easting.
    const auto z = static_cast<double>(epsg - 31464);
    return TransverseMercator(kDhdn, 3 * z, 0, 1, z * 1000000 + 500000, 0);
  }
  if (epsg >= 3942 && epsg <= 3950) {  // Lambert CC42 to CC50
    // 3944 gives n = 44: lat0 44°, standard parallels 43.25° and 44.75°, false northing 3,200,000
    // m.
    const auto n = static_cast<double>(epsg - 3900);
    return LambertConic(kRgf93, 3, n, n - 0.75, n + 0.75, 1700000, (n - 43) * 1000000 + 2200000);
  }
  // 32632 is zone 32 north, and 32732 is zone 32 south.
  if (epsg >= 32601 && epsg <= 32660) return Utm(kWgs84, epsg - 32600, false);
  if (epsg >= 32701 && epsg <= 32760) return Utm(kWgs84, epsg - 32700, true);
  // 25832 gives zone 32 on the ETRS89 datum, with no false northing.
  if (epsg >= 25828 && epsg <= 25838) return Utm(kEtrs89, epsg - 25800, false);
  // Every other code is unknown, and RunGeowandler reports it as such.
  return std::nullopt;
}

}  // namespace hw
