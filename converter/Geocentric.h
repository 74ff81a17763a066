// Geographic and geocentric coordinates on an ellipsoid, and the datum shift between a datum
// and WGS 84 (seven-parameter Helmert transformation, position-vector convention).
#pragma once

#include "converter/Registry.h"

namespace hw {

// Longitude and latitude in radians, ellipsoidal height in metres.
struct TGeodetic {
  double lon = 0, lat = 0, h = 0;
};

// Cartesian earth-centred coordinates in metres.
struct TCartesian {
  double x = 0, y = 0, z = 0;
};

// EPSG method 9602, forward.
TCartesian GeodeticToGeocentric(const TEllipsoid& ellipsoid, const TGeodetic& g);

// EPSG method 9602, reverse: Bowring's formula in one pass, without iteration. Exact to far
// below a millimetre near the ellipsoid's surface, which is where every input of the tool lies.
TGeodetic GeocentricToGeodetic(const TEllipsoid& ellipsoid, const TCartesian& c);

// EPSG method 9606 from the datum to WGS 84.
TCartesian HelmertToWgs84(const THelmert& p, const TCartesian& c);

// The reverse direction as EPSG documents it for reversible Helmert transformations: the same
// formula with all seven parameters negated (an approximation, not the matrix inverse).
TCartesian HelmertFromWgs84(const THelmert& p, const TCartesian& c);

}  // namespace hw
