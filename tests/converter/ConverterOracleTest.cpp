// Compares geowandler with PROJ's cs2cs, given explicit definitions with the same ellipsoids,
// the same seven-parameter shifts (+towgs84 is the position-vector convention) and the same
// projection parameters, on a grid of points across each system's area of use.
//
// PROJ computes exactly where the tool uses the EPSG series and approximations, so the two
// differ slightly. The tolerances hold with a margin and still catch a wrong parameter, sign or
// axis, which shows as metres or more. Largest differences seen, and where they come from:
//  - to WGS 84 geographic: below 1e-6 degrees everywhere; the largest, 5e-7 degrees, at the
//    far edges of the British grid, 5.5 degrees from its central meridian, where the inverse
//    Transverse Mercator series drifts; elsewhere 2e-8 degrees or less;
//  - from WGS 84 into DHDN, MGI and OSGB36 systems: up to 8 mm (Gauss-Krüger), 6 mm (Austrian
//    strips), 3 mm (Austrian Lambert) and 4 mm (British grid). The tool reverses the datum shift
//    by negating its parameters, the approximation that EPSG documents, where PROJ inverts it
//    exactly;
//  - Transverse Mercator on datums without a shift: up to 1 mm at the edges of UTM zones,
//    below 0.1 mm in the narrower state zones; the conic projections agree to 0.1 mm and
//    Pseudo-Mercator to the last digit;
//  - geographic systems without a shift: the last printed digit (1e-9 degrees).
#include <charconv>
#include <cmath>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "ProgramRun.h"
#include "converter/Geowandler.h"

namespace hw {
namespace {

const std::string kWgs84 = "+a=6378137 +rf=298.257223563 +towgs84=0,0,0 +type=crs";
const std::string kGrs80 = "+a=6378137 +rf=298.257222101 +towgs84=0,0,0 +type=crs";
const std::string kDhdn =
    "+a=6377397.155 +rf=299.1528128 +towgs84=598.1,73.7,418.2,0.202,0.045,-2.455,6.7 +type=crs";
const std::string kMgi =
    "+a=6377397.155 +rf=299.1528128 +towgs84=577.326,90.129,463.919,5.137,1.474,5.297,2.4232 "
    "+type=crs";
const std::string kOsgb36 =
    "+a=6377563.396 +rf=299.3249646 "
    "+towgs84=446.448,-125.157,542.06,0.15,0.247,0.842,-20.489 +type=crs";
const std::string kWgs84Geographic = "+proj=longlat " + kWgs84;
const std::string kTmerc = "+proj=tmerc +algo=poder_engsager ";

struct TBox {
  double lonMin, lonMax, latMin, latMax;
};

struct TOracleCase {
  int code;
  std::string proj;  // "+proj=longlat ..." marks a geographic system
  TBox box;
  double tolerance;  // from WGS 84 into the system: metres, or degrees for geographic systems
};

std::string Num(double v) {
  char buf[64];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

std::vector<TOracleCase> Cases() {
  std::vector<TOracleCase> cases;
  const TBox germany{5.8, 15.1, 47.2, 55.1};
  const TBox austria{9.5, 17.2, 46.4, 49.1};
  const TBox greatBritain{-7.6, 1.8, 49.9, 60.9};
  const TBox france{-5.0, 9.6, 41.3, 51.1};
  for (int z = 2; z <= 5; ++z)
    cases.push_back({31464 + z,
                     kTmerc + "+lat_0=0 +lon_0=" + Num(3 * z) +
                         " +k=1 +x_0=" + Num(z * 1000000 + 500000) + " +y_0=0 " + kDhdn,
                     {3.0 * z - 1.5, 3.0 * z + 1.5, 47.2, 55.1},
                     0.01});
  const char* const kMgiMeridian[] = {"10.333333333333334", "13.333333333333334",
                                      "16.333333333333334"};
  for (int i = 0; i < 3; ++i) {
    const double lon0 = 10 + 1.0 / 3 + 3 * i;
    const TBox strip{lon0 - 1.5, lon0 + 1.5, 46.4, 49.1};
    const std::string tm =
        kTmerc + "+lat_0=0 +lon_0=" + kMgiMeridian[i] + " +k=1 +x_0=" + Num(150000 + 300000 * i);
    cases.push_back({31284 + i, tm + " +y_0=0 " + kMgi, strip, 0.01});
    cases.push_back({31257 + i, tm + " +y_0=-5000000 " + kMgi, strip, 0.01});
  }
  const std::string austriaLcc =
      "+proj=lcc +lat_1=49 +lat_2=46 +lat_0=47.5 +lon_0=13.333333333333334 +x_0=400000 "
      "+y_0=400000 ";
  cases.push_back({31287, austriaLcc + kMgi, austria, 0.005});
  cases.push_back({3416, austriaLcc + kGrs80, austria, 0.001});
  cases.push_back(
      {27700, kTmerc + "+lat_0=49 +lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000 " + kOsgb36,
       greatBritain, 0.01});
  cases.push_back({2154,
                   "+proj=lcc +lat_1=49 +lat_2=44 +lat_0=46.5 +lon_0=3 +x_0=700000 "
                   "+y_0=6600000 " +
                       kGrs80,
                   france, 0.001});
  for (int n = 42; n <= 50; ++n)
    cases.push_back(
        {3900 + n,
         "+proj=lcc +lat_1=" + Num(n - 0.75) + " +lat_2=" + Num(n + 0.75) + " +lat_0=" + Num(n) +
             " +lon_0=3 +x_0=1700000 +y_0=" + Num((n - 43) * 1000000 + 2200000) + " " + kGrs80,
         {-4.8, 8.2, n - 1.0, n + 1.0},
         0.001});
  cases.push_back(
      {6355,
       kTmerc + "+lat_0=30.5 +lon_0=-85.83333333333333 +k=0.99996 +x_0=200000 +y_0=0 " + kGrs80,
       {-86.8, -84.9, 30.2, 35.0},
       0.002});
  cases.push_back({6356,
                   kTmerc + "+lat_0=30 +lon_0=-87.5 +k=0.999933333 +x_0=600000 +y_0=0 " + kGrs80,
                   {-88.5, -86.3, 30.1, 35.0},
                   0.002});
  cases.push_back(
      {6414,
       "+proj=aea +lat_1=34 +lat_2=40.5 +lat_0=0 +lon_0=-120 +x_0=0 +y_0=-4000000 " + kGrs80,
       {-124.5, -114.1, 32.5, 42.0},
       0.001});
  const std::string webMercator = "+proj=webmerc +lat_0=0 +lon_0=0 +x_0=0 +y_0=0 +k=1 " + kWgs84;
  cases.push_back({3857, webMercator, {-180, 180, -85, 85}, 0.001});
  cases.push_back({900913, webMercator, {-180, 180, -85, 85}, 0.001});
  // UTM: both ends of each range and the zones in use around here.
  for (int zone : {1, 17, 31, 32, 33, 60})
    cases.push_back({32600 + zone,
                     kTmerc + "+lat_0=0 +lon_0=" + Num(6 * zone - 183) +
                         " +k=0.9996 +x_0=500000 +y_0=0 " + kWgs84,
                     {6.0 * zone - 186, 6.0 * zone - 180, 0, 84},
                     0.002});
  for (int zone : {1, 33, 56, 60})
    cases.push_back({32700 + zone,
                     kTmerc + "+lat_0=0 +lon_0=" + Num(6 * zone - 183) +
                         " +k=0.9996 +x_0=500000 +y_0=10000000 " + kWgs84,
                     {6.0 * zone - 186, 6.0 * zone - 180, -80, 0},
                     0.002});
  for (int zone : {28, 32, 33, 38})
    cases.push_back({25800 + zone,
                     kTmerc + "+lat_0=0 +lon_0=" + Num(6 * zone - 183) +
                         " +k=0.9996 +x_0=500000 +y_0=0 " + kGrs80,
                     {6.0 * zone - 186, 6.0 * zone - 180, 34, 72},
                     0.002});
  // Geographic and geocentric systems.
  cases.push_back({4314, "+proj=longlat " + kDhdn, germany, 2e-7});
  cases.push_back({4277, "+proj=longlat " + kOsgb36, greatBritain, 2e-7});
  cases.push_back({4258, "+proj=longlat " + kGrs80, {-180, 180, -89, 89}, 2e-9});
  cases.push_back({4171, "+proj=longlat " + kGrs80, france, 2e-9});
  cases.push_back({4269, "+proj=longlat " + kGrs80, {-170, -50, 15, 80}, 2e-9});
  cases.push_back({4978, "+proj=geocent " + kWgs84, {-180, 180, -89, 89}, 0.001});
  return cases;
}

struct TPoint {
  double a, b;
};

std::vector<TPoint> Grid(const TBox& box) {
  constexpr int kSteps = 5;
  std::vector<TPoint> points;
  for (int i = 0; i < kSteps; ++i)
    for (int j = 0; j < kSteps; ++j)
      points.push_back({box.lonMin + (box.lonMax - box.lonMin) * i / (kSteps - 1),
                        box.latMin + (box.latMax - box.latMin) * j / (kSteps - 1)});
  return points;
}

// Two numbers from the start of a text, skipping blanks and tabs between them.
bool ReadPair(std::string_view text, TPoint& p) {
  double v[2];
  for (double& x : v) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    const auto r = std::from_chars(text.data(), text.data() + text.size(), x);
    if (r.ec != std::errc{}) return false;
    text.remove_prefix(r.ptr - text.data());
  }
  p = {v[0], v[1]};
  return true;
}

std::vector<TPoint> Cs2cs(const std::string& from, const std::string& to,
                          const std::vector<TPoint>& points) {
  std::string input;
  for (const TPoint& p : points) input += Num(p.a) + " " + Num(p.b) + " 0\n";
  const test::TProgramRun run = test::RunProgram("cs2cs", {"-f", "%.12f", from, "+to", to}, input);
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<TPoint> out;
  std::string_view rest = run.out;
  while (!rest.empty()) {
    const auto eol = rest.find('\n');
    TPoint p;
    EXPECT_TRUE(ReadPair(rest.substr(0, eol), p)) << rest.substr(0, eol);
    out.push_back(p);
    rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 1);
  }
  return out;
}

TPoint Tool(int source, const TPoint& p, int target) {
  const std::string s = std::to_string(source), t = std::to_string(target);
  const std::string a = Num(p.a), b = Num(p.b);
  const std::vector<std::string_view> args{s, a, b, t};
  const std::string out = RunGeowandler(args).output;
  TPoint r{NAN, NAN};
  EXPECT_TRUE(ReadPair(out, r)) << s << " " << a << " " << b << " " << t << ": '" << out << "'";
  return r;
}

// The larger difference of the two components; longitudes compare modulo 360 degrees, since
// -180 and 180 are the same meridian.
double Difference(const TPoint& x, const TPoint& y, bool geographic) {
  double first = std::fabs(x.a - y.a);
  if (geographic) first = std::fabs(std::remainder(x.a - y.a, 360.0));
  return std::max(first, std::fabs(x.b - y.b));
}

TEST(ConverterOracle, AgreesWithPROJAcrossEverySystemsArea) {
  for (const TOracleCase& c : Cases()) {
    SCOPED_TRACE("EPSG " + std::to_string(c.code) + ": " + c.proj);
    const bool geographic = c.proj.starts_with("+proj=longlat");
    const std::vector<TPoint> grid = Grid(c.box);
    const std::vector<TPoint> expectedForward = Cs2cs(kWgs84Geographic, c.proj, grid);
    ASSERT_EQ(expectedForward.size(), grid.size());
    double forward = 0;
    for (std::size_t i = 0; i < grid.size(); ++i) {
      const double d = Difference(Tool(4326, grid[i], c.code), expectedForward[i], geographic);
      EXPECT_LE(d, c.tolerance) << "from WGS 84 at " << grid[i].a << " " << grid[i].b;
      forward = std::max(forward, d);
    }
    // Back to WGS 84 from the points that PROJ computed. Geocentric input has Z = 0 in the
    // tool, as in the cs2cs input.
    const std::vector<TPoint> expectedInverse = Cs2cs(c.proj, kWgs84Geographic, expectedForward);
    ASSERT_EQ(expectedInverse.size(), grid.size());
    double inverse = 0;
    for (std::size_t i = 0; i < grid.size(); ++i) {
      const double d = Difference(Tool(c.code, expectedForward[i], 4326), expectedInverse[i], true);
      EXPECT_LE(d, 1e-6) << "to WGS 84 from " << expectedForward[i].a << " "
                         << expectedForward[i].b;
      inverse = std::max(inverse, d);
    }
    std::cout << "EPSG " << c.code << ": largest difference to PROJ " << forward
              << (geographic ? " deg" : " m") << " from WGS 84, " << inverse << " deg to WGS 84\n";
  }
}

}  // namespace
}  // namespace hw
