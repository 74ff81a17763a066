// The map projections of the registry, on the datum's ellipsoid. Longitudes and latitudes are
// in radians, eastings and northings in metres. None of them rejects a point outside its area;
// a point where the formulas break down gives non-finite values, which the caller checks.
#pragma once

#include "converter/Geocentric.h"
#include "converter/Registry.h"

namespace hw {

struct TPlanar {
  double easting = 0, northing = 0;
};

// Dispatch on the projection method.
TPlanar ProjectForward(const TProjection& p, const TEllipsoid& ellipsoid, double lon, double lat);
TGeodetic ProjectInverse(const TProjection& p, const TEllipsoid& ellipsoid, const TPlanar& xy);

// EPSG method 9807: the series form in powers of A up to A⁶, meridian arc to the e⁶ terms; the
// inverse through the footpoint latitude with the e1 series.
TPlanar TransverseMercatorForward(const TProjection& p, const TEllipsoid& ellipsoid, double lon,
                                  double lat);
TGeodetic TransverseMercatorInverse(const TProjection& p, const TEllipsoid& ellipsoid,
                                    const TPlanar& xy);

// EPSG method 9802; the inverse latitude by five fixed iterations from the spherical guess.
TPlanar LambertConicForward(const TProjection& p, const TEllipsoid& ellipsoid, double lon,
                            double lat);
TGeodetic LambertConicInverse(const TProjection& p, const TEllipsoid& ellipsoid, const TPlanar& xy);

// EPSG method 9822.
TPlanar AlbersForward(const TProjection& p, const TEllipsoid& ellipsoid, double lon, double lat);
TGeodetic AlbersInverse(const TProjection& p, const TEllipsoid& ellipsoid, const TPlanar& xy);

// Spherical (Pseudo-)Mercator on a sphere of radius a, no false origin.
TPlanar PseudoMercatorForward(const TEllipsoid& ellipsoid, double lon, double lat);
TGeodetic PseudoMercatorInverse(const TEllipsoid& ellipsoid, const TPlanar& xy);

}  // namespace hw
