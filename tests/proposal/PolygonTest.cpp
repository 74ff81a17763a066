// The area polygons: reading the XML text (structure, names, numbers, malformed documents) and
// the point-in-polygon test, on hand-made boundary cases and against an independent winding-number
// test on random simple polygons.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "proposal/Vorschlag.Geo.h"

namespace hw {
namespace {

using ::testing::ElementsAre;

constexpr const char* kKeinPolygon = "In den Daten konnte kein Polygon gefunden werden";
constexpr const char* kZuWenig = "Ein Polygon muss durch mindestens zwei Punkte definiert sein";

MATCHER_P2(Punkt, lat, lon, "") {
  return arg.lat == lat && arg.lon == lon;
}

// The message of the error Create raises, or "" when it succeeds.
std::string CreateError(const std::string& xml) {
  try {
    TPolygon::Create(xml);
    return "";
  } catch (const std::runtime_error& e) {
    return e.what();
  }
}

TPolygon Polygon(const std::vector<TKoordinate>& punkte) {
  std::string xml = "<qanmap><polygon>";
  for (const TKoordinate& p : punkte) {
    char point[128];
    std::snprintf(point, sizeof point, "<point lat=\"%.17g\" lon=\"%.17g\"/>", p.lat, p.lon);
    xml += point;
  }
  return TPolygon::Create(xml + "</polygon></qanmap>");
}

TEST(Koordinate, IsValidWithinTheBoundsIncluded) {
  TKoordinate k;
  EXPECT_FALSE(k.IsValid());
  k = {90, 180};
  EXPECT_TRUE(k.IsValid());
  k = {-90, -180};
  EXPECT_TRUE(k.IsValid());
  k.Init();
  EXPECT_THAT(k, Punkt(-200, -200));
  for (const TKoordinate& outside : {TKoordinate{90.000001, 0}, TKoordinate{0, -180.000001}})
    EXPECT_FALSE(outside.IsValid()) << outside.lat << " " << outside.lon;
}

TEST(PolygonXml, ReadsThePointsOfThePolygonBelowTheRoot) {
  EXPECT_THAT(TPolygon::Create("<qanmap><polygon><point lat=\"51.297\" lon=\"10.095\"/>"
                               "<other/><point lon=\"10.108\" lat=\"-51.3\" x=\"1\"/>"
                               "<point lat=\"0\" lon=\"0\"/></polygon></qanmap>")
                  .Koordinaten(),
              ElementsAre(Punkt(51.297, 10.095), Punkt(-51.3, 10.108), Punkt(0, 0)));
  // "polygon" as the root itself, with a declaration, comments and blanks around it.
  EXPECT_THAT(TPolygon::Create("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- Gebiet -->\n<polygon>"
                               "<point lat=\"1\" lon=\"2\"/><point lat=\"3\" lon=\"4\"/>"
                               "</polygon>\r\n")
                  .Koordinaten(),
              ElementsAre(Punkt(1, 2), Punkt(3, 4)));
}

TEST(PolygonXml, FindsThePolygonOnlyWhereItBelongs) {
  const std::string punkte = "<point lat=\"1\" lon=\"2\"/><point lat=\"3\" lon=\"4\"/>";
  const std::string polygon = "<polygon>" + punkte + "</polygon>";
  const struct {
    std::string xml;
    const char* error;
  } cases[] = {
      {"<qanmap>" + polygon + "</qanmap>", ""},
      {"<qanmap><x/>" + polygon + "<polygon/></qanmap>", ""},  // the first "polygon" counts
      {"<qanmap><gebiet>" + polygon + "</gebiet></qanmap>", kKeinPolygon},  // nested deeper
      {"<karte>" + polygon + "</karte>", kKeinPolygon},
      {"<QANMAP>" + polygon + "</QANMAP>", kKeinPolygon},
      {"<qanmap><Polygon>" + punkte + "</Polygon></qanmap>", kKeinPolygon},
      {"<qanmap><polygon><Point lat=\"1\" lon=\"2\"/><POINT lat=\"3\" lon=\"4\"/></polygon>"
       "</qanmap>",
       kZuWenig},
      {"<qanmap><polygon><point lat=\"1\" lon=\"2\"/><x><point lat=\"3\" lon=\"4\"/></x>"
       "</polygon></qanmap>",
       kZuWenig},
      {"<qanmap><polygon></polygon></qanmap>", kZuWenig},
      {"<qanmap><polygon/></qanmap>", kZuWenig},
      // Not well-formed: pugixml would hand back the part it read, or take more than XML allows.
      {"<qanmap>" + polygon, kKeinPolygon},
      {polygon.substr(0, polygon.size() - 1), kKeinPolygon},
      {"<qanmap>" + polygon + "</qanmop>", kKeinPolygon},
      {"<qanmap><polygon><point lat=\"1\" lon=\"2\"/><point lat=\"3\" lon=4/></polygon></qanmap>",
       kKeinPolygon},
      {"<x/>" + polygon, kKeinPolygon},
      {polygon + "<x/>", kKeinPolygon},
      {"Gebiet " + polygon, kKeinPolygon},
      {polygon + " Ende", kKeinPolygon},
      {"<![CDATA[x]]>" + polygon, kKeinPolygon},
      {"", kKeinPolygon},
      {" \r\n", kKeinPolygon},
      {"keine Daten", kKeinPolygon},
  };
  for (const auto& c : cases) EXPECT_EQ(CreateError(c.xml), c.error) << c.xml;
}

TEST(PolygonXml, ReadsCoordinatesWithAPointOnlyAndMarksOthersMissing) {
  const struct {
    const char* value;
    double expected;
  } cases[] = {
      {"51.2970", 51.297}, {" 10.5\t", 10.5}, {"-0.25", -0.25}, {"+7", 7},      {"12", 12},
      {".5", 0.5},         {"1e1", 10},       {"&#53;1", 51},   {"1,5", -200},  {"1.5.1", -200},
      {"nan", -200},       {"NaN", -200},     {"inf", -200},    {"-inf", -200}, {"infinity", -200},
      {"0x1p3", -200},     {"51.5x", -200},   {"5 1", -200},    {"", -200},     {" ", -200},
      {"-", -200},         {"1e999", -200},   {"&e;", -200},
  };
  for (const auto& c : cases) {
    const std::string xml =
        std::string("<!DOCTYPE polygon [<!ENTITY e \"51\">]><polygon><point lat=\"") + c.value +
        "\" lon=\"" + c.value + "\"/><point/></polygon>";
    EXPECT_THAT(TPolygon::Create(xml).Koordinaten(),
                ElementsAre(Punkt(c.expected, c.expected), Punkt(-200, -200)))
        << c.value;
  }
  // Attribute names are matched exactly too.
  EXPECT_THAT(TPolygon::Create("<polygon><point LAT=\"1\" Lon=\"2\"/><point lon=\"3\"/></polygon>")
                  .Koordinaten(),
              ElementsAre(Punkt(-200, -200), Punkt(-200, 3)));
}

// Points as (lat, lon).
const std::vector<TKoordinate> kQuadrat = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};

TEST(CheckRegion, BoundaryCasesOfSquareTriangleAndTurningVertex) {
  std::vector<TKoordinate> umgekehrt(kQuadrat.rbegin(), kQuadrat.rend());
  // A notch from the east whose tip (5, 5) turns back: the ray from below touches it only.
  const std::vector<TKoordinate> kerbe = {{0, 0},  {0, 10},  {4, 10}, {5, 5},
                                          {6, 10}, {10, 10}, {10, 0}};
  const struct {
    std::vector<TKoordinate> polygon;
    TKoordinate punkt;
    bool inside;
  } cases[] = {
      {kQuadrat, {5, 5}, true},
      {kQuadrat, {5, 15}, false},
      {kQuadrat, {11, 5}, false},
      {kQuadrat, {-1, 5}, false},
      {kQuadrat, {10, 10}, true},  // a vertex
      {kQuadrat, {0, 0}, true},
      {kQuadrat, {0, 5}, true},    // edge of constant latitude towards higher longitude
      {kQuadrat, {5, 0}, true},    // edge of constant longitude towards lower latitude
      {kQuadrat, {10, 5}, false},  // the two edges running the other way
      {kQuadrat, {5, 10}, false},
      {umgekehrt, {5, 10}, true},
      {umgekehrt, {10, 5}, true},
      {umgekehrt, {5, 0}, false},
      {umgekehrt, {5, 5}, true},
      {{{0, 0}, {10, 5}, {0, 10}}, {2, 5}, true},  // the ray passes through the vertex (10, 5)
      {{{0, 0}, {10, 5}, {0, 10}}, {5, 2}, false},
      {{{0, 0}, {10, 5}, {0, 10}}, {-2, 5}, false},
      {kerbe, {2, 5}, true},
      {kerbe, {-1, 5}, false},
      {kerbe, {7, 5}, true},
      {kerbe, {5, 7}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Polygon(c.polygon).CheckRegion(c.punkt), c.inside)
        << "point " << c.punkt.lat << " " << c.punkt.lon << " in " << c.polygon.size() << "-gon";
  }
}

TEST(CheckRegion, TwoPointsEncloseNothing) {
  const TPolygon diagonal = Polygon({{0, 0}, {10, 10}});
  EXPECT_TRUE(diagonal.CheckRegion({10, 10}));
  EXPECT_FALSE(diagonal.CheckRegion({5, 5}));  // on the segment, but not on a counted edge
  EXPECT_FALSE(diagonal.CheckRegion({4, 6}));
  EXPECT_FALSE(diagonal.CheckRegion({-1, 5}));
  const TPolygon quer = Polygon({{0, 10}, {0, 0}});
  EXPECT_TRUE(quer.CheckRegion({0, 5}));  // the closing edge runs towards higher longitude
  EXPECT_FALSE(quer.CheckRegion({-1, 5}));
  EXPECT_FALSE(quer.CheckRegion({1, 5}));
}

// A ray that runs along edges of constant longitude on its way north: the outline crosses it
// when it arrives from one side and leaves to the other.
TEST(CheckRegion, RayAlongAnEdgeCountsTheCrossingOnce) {
  // L-shape: the point (-1, 5) lies south of it, (7, 5) inside.
  const std::vector<TKoordinate> l = {{0, 0}, {0, 5}, {4, 5}, {6, 5}, {6, 10}, {10, 10}, {10, 0}};
  std::vector<TKoordinate> lUmgekehrt(l.rbegin(), l.rend());
  std::vector<TKoordinate> lGedreht(l.begin() + 2, l.end());  // the run wraps around index 0
  lGedreht.insert(lGedreht.end(), l.begin(), l.begin() + 2);
  for (const auto& polygon : {l, lUmgekehrt, lGedreht}) {
    EXPECT_FALSE(Polygon(polygon).CheckRegion({-1, 5}));
    EXPECT_TRUE(Polygon(polygon).CheckRegion({7, 5}));
  }
  // A step in the outline: the point (2, 5) lies inside below the step's vertical edge.
  const TPolygon stufe = Polygon({{0, 0}, {0, 10}, {8, 10}, {8, 5}, {5, 5}, {5, 0}});
  EXPECT_TRUE(stufe.CheckRegion({2, 5}));
  EXPECT_FALSE(stufe.CheckRegion({-2, 5}));
}

// Independent reference: the winding number of the outline around q (a ray towards increasing
// longitude, orientation by cross products). Non-zero is inside.
int WindingNumber(const std::vector<TKoordinate>& v, const TKoordinate& q) {
  int winding = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const TKoordinate& a = v[i];
    const TKoordinate& b = v[(i + 1) % v.size()];
    const double cross = (b.lon - a.lon) * (q.lat - a.lat) - (q.lon - a.lon) * (b.lat - a.lat);
    if (a.lat <= q.lat) {
      if (b.lat > q.lat && cross > 0) ++winding;
    } else if (b.lat <= q.lat && cross < 0) {
      --winding;
    }
  }
  return winding;
}

double DistanceToOutline(const std::vector<TKoordinate>& v, const TKoordinate& q) {
  double nearest = INFINITY;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const TKoordinate& a = v[i];
    const TKoordinate& b = v[(i + 1) % v.size()];
    const double dx = b.lon - a.lon, dy = b.lat - a.lat;
    const double t =
        std::clamp(((q.lon - a.lon) * dx + (q.lat - a.lat) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    nearest = std::min(nearest, std::hypot(q.lon - a.lon - t * dx, q.lat - a.lat - t * dy));
  }
  return nearest;
}

// Compares CheckRegion with the winding number for `punkte` that keep `abstand` from the outline;
// returns how many were compared.
int CompareWithWindingNumber(const std::vector<TKoordinate>& outline,
                             const std::vector<TKoordinate>& punkte, double abstand,
                             const std::string& what) {
  const TPolygon polygon = Polygon(outline);
  int compared = 0;
  for (const TKoordinate& q : punkte) {
    if (DistanceToOutline(outline, q) < abstand) continue;
    ++compared;
    EXPECT_EQ(polygon.CheckRegion(q), WindingNumber(outline, q) != 0)
        << what << ": point " << q.lat << " " << q.lon;
  }
  return compared;
}

// Star-shaped polygons around a random centre, every angular gap below half a turn, so they are
// simple. Points anywhere in and around them, and points on the meridian of a vertex, whose ray
// runs through that vertex.
TEST(CheckRegion, AgreesWithTheWindingNumberOnRandomStarPolygons) {
  std::mt19937_64 rng(20241218);
  std::uniform_real_distribution<double> unit(0, 1);
  int compared = 0;
  for (int round = 0; round < 400; ++round) {
    const double radius = std::pow(10.0, -3 + 4 * unit(rng));  // from 0.001 to 10 degrees
    const TKoordinate centre{-70 + 140 * unit(rng), -160 + 320 * unit(rng)};
    const int n = 3 + static_cast<int>(unit(rng) * 30);
    std::vector<TKoordinate> outline;
    for (int i = 0; i < n; ++i) {
      const double angle = 2 * std::numbers::pi * (i + 0.4 * unit(rng)) / n;
      const double r = radius * (0.2 + 0.8 * unit(rng));
      outline.push_back({centre.lat + r * std::sin(angle), centre.lon + r * std::cos(angle)});
    }
    if (round % 2 == 1) std::reverse(outline.begin(), outline.end());
    std::vector<TKoordinate> punkte;
    for (int i = 0; i < 40; ++i) {
      punkte.push_back({centre.lat + radius * (2.2 * unit(rng) - 1.1),
                        centre.lon + radius * (2.2 * unit(rng) - 1.1)});
    }
    for (const TKoordinate& vertex : outline) {
      punkte.push_back({centre.lat + radius * (2.2 * unit(rng) - 1.1), vertex.lon});
    }
    compared += CompareWithWindingNumber(outline, punkte, radius * 1e-7,
                                         "star polygon " + std::to_string(round));
  }
  EXPECT_GT(compared, 20000);  // the distance filter left most points
}

// Rectilinear "histogram" outlines on an integer grid with extra vertices on their edges, so that
// rays on grid meridians run along edges through runs of vertices, in both orientations, mirrored
// north to south, and with the run starting anywhere in the vertex list.
TEST(CheckRegion, AgreesWithTheWindingNumberOnRandomGridOutlines) {
  std::mt19937_64 rng(3182);
  std::uniform_int_distribution<int> height(1, 6), columns(2, 8), coin(0, 1);
  int compared = 0;
  for (int round = 0; round < 300; ++round) {
    const int k = columns(rng);
    std::vector<int> h(k);
    for (int& value : h) value = height(rng);
    // Corners: along the floor from east to west, then up and over the columns.
    std::vector<TKoordinate> corners = {{0, static_cast<double>(k)}, {0, 0}};
    for (int x = 0; x < k; ++x) {
      corners.push_back({static_cast<double>(h[x]), static_cast<double>(x)});
      corners.push_back({static_cast<double>(h[x]), static_cast<double>(x + 1)});
    }
    std::vector<TKoordinate> outline;
    for (std::size_t i = 0; i < corners.size(); ++i) {
      const TKoordinate& a = corners[i];
      const TKoordinate& b = corners[(i + 1) % corners.size()];
      // Equal neighbouring columns give a corner twice; it is taken once.
      const int steps = static_cast<int>(std::abs(b.lat - a.lat) + std::abs(b.lon - a.lon));
      for (int s = 0; s < steps; ++s) {
        if (s > 0 && coin(rng) == 0) continue;  // extra vertices on some grid points
        const double t = static_cast<double>(s) / steps;
        outline.push_back({a.lat + t * (b.lat - a.lat), a.lon + t * (b.lon - a.lon)});
      }
    }
    if (round % 2 == 1) std::reverse(outline.begin(), outline.end());
    if (round % 4 >= 2) {
      for (TKoordinate& p : outline) p.lat = -p.lat;
    }
    std::rotate(outline.begin(), outline.begin() + round % outline.size(), outline.end());
    std::vector<TKoordinate> punkte;
    for (int x = -1; x <= 2 * k + 1; ++x) {
      for (int y = -8; y <= 8; ++y) punkte.push_back({y + 0.5, x * 0.5});
    }
    compared +=
        CompareWithWindingNumber(outline, punkte, 1e-9, "grid outline " + std::to_string(round));
  }
  EXPECT_GT(compared, 30000);
}

}  // namespace
}  // namespace hw
