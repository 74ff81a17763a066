// The geometry of the AAO areas: a position in WGS 84 degrees, and an area's outline polygon read
// from its XML text with the test whether a position lies inside it. The test treats the degree
// values as a flat plane (no projection); the areas are a few kilometres wide.
//
// Polygon XML text (column "polygon" of aao_gebiete):
//   <qanmap><polygon><point lat="51.29" lon="10.12"/>...</polygon></qanmap>
// or the same without the "qanmap" root. Only direct children count: "polygon" directly below
// the root element "qanmap" (or as the root itself), "point" directly below "polygon". Names are
// matched exactly, letter case included.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

namespace hw {

// -200 in either field marks a missing value.
struct TKoordinate {
  double lat = -200;  // latitude in degrees
  double lon = -200;  // longitude in degrees

  void Init() { lat = lon = -200; }
  // -180 <= lon <= 180 and -90 <= lat <= 90, bounds included; false after Init.
  bool IsValid() const { return lon >= -180 && lon <= 180 && lat >= -90 && lat <= 90; }
};

class TPolygon {
 public:
  // Reads the vertices, in the order of the text, from `strXML`. A text that is not well-formed
  // XML counts as an empty document. Throws std::runtime_error
  //   "In den Daten konnte kein Polygon gefunden werden" when there is no "polygon" element where
  //   it belongs (also for an empty or malformed text), and
  //   "Ein Polygon muss durch mindestens zwei Punkte definiert sein" for fewer than two points.
  // A "lat" or "lon" attribute that is missing or not a decimal number with "." (blanks around it
  // allowed; no "," and no "nan" or "inf") gives -200 for that value; the point is still taken.
  // Entities declared in a DOCTYPE are not expanded (such an attribute is no number).
  static TPolygon Create(std::string_view strXML);

  // True when `TestPoint` lies inside the outline (closed from the last vertex back to the first)
  // or on a part of its boundary that counts: a vertex; an edge of constant longitude that runs
  // from higher to lower latitude; an edge of constant latitude that runs from lower to higher
  // longitude. Other boundary points may come out either way. Crossings are counted along the
  // ray from the point towards increasing latitude, with exact floating-point comparisons.
  bool CheckRegion(const TKoordinate& TestPoint) const;

  const std::vector<TKoordinate>& Koordinaten() const { return arrKoordinaten; }

 private:
  explicit TPolygon(std::vector<TKoordinate> koordinaten)
      : arrKoordinaten(std::move(koordinaten)) {}

  std::vector<TKoordinate> arrKoordinaten;
};

}  // namespace hw
