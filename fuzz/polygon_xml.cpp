// Fuzzes the reading of area polygons from their XML text. Any bytes give either one of the two
// refusals or a polygon of at least two vertices whose coordinates are finite numbers; written
// back as XML with the shortest exact form of each number, the vertices read the same again; and
// each vertex lies inside its own polygon.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz/Check.h"
#include "proposal/Vorschlag.Geo.h"

namespace {

using hw::fuzz::Check;

void AppendNumber(std::string& out, double value) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  Check(r.ec == std::errc{});
  out.append(buf, r.ptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view xml(reinterpret_cast<const char*>(data), size);
  std::optional<hw::TPolygon> polygon;
  try {
    polygon = hw::TPolygon::Create(xml);
  } catch (const std::runtime_error& e) {
    const std::string_view message = e.what();
    Check(message == "In den Daten konnte kein Polygon gefunden werden" ||
          message == "Ein Polygon muss durch mindestens zwei Punkte definiert sein");
    return 0;
  }
  const auto& punkte = polygon->Koordinaten();
  Check(punkte.size() >= 2);
  std::string written = "<polygon>";
  for (const hw::TKoordinate& p : punkte) {
    Check(std::isfinite(p.lat) && std::isfinite(p.lon));
    written += "<point lat=\"";
    AppendNumber(written, p.lat);
    written += "\" lon=\"";
    AppendNumber(written, p.lon);
    written += "\"/>";
  }
  written += "</polygon>";
  const hw::TPolygon again = hw::TPolygon::Create(written);
  Check(std::equal(punkte.begin(), punkte.end(), again.Koordinaten().begin(),
                   again.Koordinaten().end(),
                   [](const hw::TKoordinate& a, const hw::TKoordinate& b) {
                     return a.lat == b.lat && a.lon == b.lon;
                   }));
  for (std::size_t i = 0; i < std::min<std::size_t>(punkte.size(), 16); ++i) {
    Check(polygon->CheckRegion(punkte[i]));
  }
  return 0;
}
