// The area polygons: reading their XML text with pugixml, the point-in-polygon test, and the
// engine's lookup of the areas that contain the incident's position.
#include "proposal/Vorschlag.Geo.h"

#include <cstddef>
#include <stdexcept>
#include <string>

#include <pugixml.hpp>

#include "platform/FormatSettings.h"
#include "platform/Text.h"
#include "proposal/Vorschlag.h"
#include "takeover/QANDatenbank.h"

namespace hw {
namespace {

// Attribute values are written with "." whatever the process locale or the regional settings say.
const TFormatSettings& PunktDezimal() {
  static const TFormatSettings settings = [] {
    TFormatSettings s;
    s.DecimalSeparator = '.';
    return s;
  }();
  return settings;
}

double ReadDegrees(const pugi::xml_node& point, const char* name) {
  const pugi::xml_attribute attribute = point.attribute(name);
  double value = -200;
  if (!attribute || !TryStrToFloat(attribute.value(), value, PunktDezimal())) return -200;
  return value;
}

// pugixml hands back what it read up to a parse error, and it accepts text and further elements
// beside the root element, which XML does not allow. All of these count as no document. (The
// document is parsed as a fragment so that such text shows up as a node; comments, processing
// instructions and a DOCTYPE are skipped, and entities declared there are not expanded.)
bool IsWellFormed(const pugi::xml_document& doc, const pugi::xml_parse_result& result) {
  if (result.status != pugi::status_ok) return false;
  std::size_t elements = 0;
  for (const pugi::xml_node node : doc.children()) {
    if (node.type() != pugi::node_element) return false;
    ++elements;
  }
  return elements == 1;
}

}  // namespace

TPolygon TPolygon::Create(std::string_view strXML) {
  pugi::xml_document doc;
  const pugi::xml_parse_result result =
      doc.load_buffer(strXML.data(), strXML.size(), pugi::parse_default | pugi::parse_fragment,
                      pugi::encoding_utf8);
  if (!IsWellFormed(doc, result)) doc.reset();
  const pugi::xml_node root = doc.document_element();
  const pugi::xml_node below = std::string_view(root.name()) == "qanmap" ? root : doc;
  const pugi::xml_node polygon = below.child("polygon");
  if (!polygon) throw std::runtime_error("In den Daten konnte kein Polygon gefunden werden");
  std::vector<TKoordinate> punkte;
  for (const pugi::xml_node point : polygon.children("point")) {
    punkte.push_back({ReadDegrees(point, "lat"), ReadDegrees(point, "lon")});
  }
  if (punkte.size() < 2) {
    throw std::runtime_error("Ein Polygon muss durch mindestens zwei Punkte definiert sein");
  }
  return TPolygon(std::move(punkte));
}

bool TPolygon::CheckRegion(const TKoordinate& T) const {
  const std::vector<TKoordinate>& a = arrKoordinaten;
  const std::size_t n = a.size();
  // A vertex on the ray from T towards increasing latitude.
  const auto onRay = [&T](const TKoordinate& v) { return v.lon == T.lon && v.lat > T.lat; };
  const auto oppositeSides = [&T](double lon1, double lon2) {
    return (lon1 > T.lon && T.lon > lon2) || (lon1 < T.lon && T.lon < lon2);
  };
  std::size_t crossings = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const TKoordinate& P = a[i];
    const TKoordinate& N = a[(i + 1) % n];
    const TKoordinate& R = a[(i + n - 1) % n];
    if (T.lat == P.lat && T.lon == P.lon) return true;
    // Boundary edges that count as inside: of constant longitude running towards lower latitude,
    // of constant latitude running towards higher longitude.
    if (T.lon == P.lon && P.lon == N.lon && N.lat < T.lat && T.lat < P.lat) return true;
    if (T.lat == P.lat && P.lat == N.lat && P.lon < T.lon && T.lon < N.lon) return true;
    if (onRay(P)) {
      // The ray passes through P, and perhaps along edges of the outline through further vertices
      // on it. The outline crosses the ray there when it arrives from one side and leaves to the
      // other; the run of vertices on the ray is counted once, at its first vertex. The edges of
      // the run and the two edges joining it lie on T's meridian at one end and are not counted.
      if (!onRay(R)) {
        std::size_t after = (i + 1) % n;
        while (onRay(a[after])) after = (after + 1) % n;  // ends at R at the latest
        if (oppositeSides(R.lon, a[after].lon)) ++crossings;
      }
      continue;
    }
    if (!oppositeSides(P.lon, N.lon)) continue;
    // The edge straddles T's meridian: count it when it crosses the meridian at T's latitude or
    // north of it.
    if (P.lat > T.lat && N.lat > T.lat) {
      ++crossings;
    } else if ((P.lat > T.lat) != (N.lat > T.lat)) {
      const double edge = (N.lat - P.lat) / (N.lon - P.lon);
      const double toT = (T.lat - P.lat) / (T.lon - P.lon);
      if (N.lon > P.lon ? edge >= toT : toT >= edge) ++crossings;
    }
  }
  return crossings % 2 == 1;
}

std::vector<std::string> TQANAlarmvorschlag::GetAAOGebiete() {
  TQANVorschlag& rec = recAktuellerEinsatz;
  const TKoordinate position = rec.Koordinate;
  const auto rs = OpenQuery(k_.Database,
                            "SELECT * FROM aao_gebiete WHERE ((koordxmin <= :koordx) AND "
                            "(koordxmax >= :koordx) AND (koordymin <= :koordy) AND (koordymax >= "
                            ":koordy) AND (aktiv = 1));",
                            {{"koordx", position.lon}, {"koordy", position.lat}}, kLesen);
  std::vector<std::string> gebiete;
  for (; !rs->Eof(); rs->Next()) {
    const std::string name = FieldAsStringDef(*rs, "aaogebiet", "");
    AddMeldungFmt(rec.Meldungen, kMeldungVerlauf, "Prüfe auf AAO-Gebiet: %s (%s)",
                  {name, FieldAsStringDef(*rs, "beschreibung", "")});
    if (TPolygon::Create(FieldAsStringDef(*rs, "polygon", "")).CheckRegion(position)) {
      gebiete.push_back(Trim(name));
      AddMeldung(rec.Meldungen, kMeldungVerlauf, "Treffer");
    }
  }
  return gebiete;
}

}  // namespace hw
