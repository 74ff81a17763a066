// The coordinate search over the master data and the online geocoding seam, and the
// Gauss-Krüger transformation through geowandler.
#include "coordinates/mdlkoordinatenermittlung.h"

#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <utility>

#include "coordinates/Einstellungen.h"
#include "coordinates/KoordinatenKonverter.h"
#include "platform/FormatSettings.h"
#include "platform/IniKeys.h"
#include "platform/Text.h"
#include "takeover/QANDatenbank.h"

namespace hw {
namespace {

// Read options shared by the search's two lookup queries; the writes go through ExecStatement
// without them.
const TExec kLesen{.Repeatable = true};

// KOORD_SOURCE records which step found the position: "Objektdaten QAN", "Hausnummerdaten QAN",
// "OSM" or "Straßendaten QAN".
constexpr std::string_view kKoordinatenSetzen =
    "UPDATE EINSAETZE SET KOORDX=:kx, KOORDY=:ky,KOORD_SOURCE=:source WHERE "
    "EINSATZNUMMER=:einsatznummer";

// A number in the regional form (decimal comma), as the result sets render them.
double Zahl(const std::string& text) {
  // Reads the decimal comma, so "11,5" gives 11.5; text with a decimal point must have '.' turned
  // into ',' first, as Online does.
  return StrToFloat(text, GermanFormatSettings());
}

// What the search knows of the incident after its first query, every column as text.
struct TEinsatzort {
  // SX/SY come from the matched street row and OX/OY from the matched object; FindKoordinaten
  // takes an empty OX or SX as no match for that source.
  std::string Ort, Ortsteil, Strasse, Plz, Hausnummer, SX, SY, OX, OY;
};

// `n` is appended to the statement as it stands, so callers pass it through SqlKey first;
// districts and, for objects, street and house number match when both sides are empty or NULL.
TEinsatzort LeseEinsatzort(TKontext& k, const std::string& n) {
  // Several matching objects or street rows give several rows: the first one counts.
  const auto rs = OpenQuery(
      k.Database,
      "SELECT E.ORT,E.ORTSTEIL,E.STRASSE,S.PLZ,E.HAUSNUMMER,S.KOORDX AS SX,S.KOORDY AS SY,"
      "O.KOORDX AS OX, O.KOORDY AS OY FROM EINSAETZE E LEFT JOIN STRASSEN S ON E.STRASSE=S.STRASSE "
      "AND E.ORT=S.ORT AND ((E.ORTSTEIL=S.ORTSTEIL) OR ((E.ORTSTEIL='' OR E.ORTSTEIL IS NULL) AND "
      "(S.ORTSTEIL IS NULL OR S.ORTSTEIL=''))) LEFT JOIN OBJEKTE O ON E.ORT=O.ORT AND "
      "(((E.STRASSE IS NULL OR E.STRASSE='') AND (O.STRASSE IS NULL OR O.STRASSE='')) OR "
      "(E.STRASSE=O.STRASSE)) AND E.OBJEKTNAME=O.OBJEKT AND ((E.HAUSNUMMER=O.HAUSNUMMER) OR "
      "((E.HAUSNUMMER='' OR E.HAUSNUMMER IS NULL)) AND (O.HAUSNUMMER IS NULL OR "
      "O.HAUSNUMMER='')) WHERE E.EINSATZNUMMER =" +
          n,
      {}, kLesen);
  // Every column is read from the row the result set stands on, the first one.
  const auto text = [&rs](const char* spalte) { return rs->FieldByName(spalte).AsString(); };
  return {text("ORT"), text("ORTSTEIL"), text("STRASSE"), text("PLZ"), text("HAUSNUMMER"),
          text("SX"),  text("SY"),       text("OX"),      text("OY")};
}

// kx and ky are TValue, so the master-data steps store numbers and the online step stores the
// service's text unchanged.
void Speichern(TKontext& k, const std::string& n, TValue kx, TValue ky, const char* quelle) {
  ExecStatement(k.Database, kKoordinatenSetzen,
                TParams{{"kx", std::move(kx)},
                        {"ky", std::move(ky)},
                        {"source", std::string(quelle)},
                        {"einsatznummer", n}});
}

// House-number master data; true when it gave the position. Its failures are logged, and the
// search goes on.
bool Hausnummer(TKontext& k, const std::string& n, const TEinsatzort& ort) {
  // Any exception, from the query or from a KOORDY that is no number, is logged at level 3 and
  // counts as not found, so FindKoordinaten goes on with the online step.
  try {
    // Only ORT and STRASSE are compared in lower case; two spelling variants are also tried, e.g.
    // "hauptstr." also matches "hauptstraße", while HAUSNUMMER must match exactly.
    const std::string strasse = LowerCase(ort.Strasse);
    const auto rs = OpenQuery(
        k.Database,
        "SELECT * FROM HAUSNUMMERN WHERE LOWER(ORT)=:ort AND (LOWER(STRASSE)=:strasse OR "
        "LOWER(STRASSE)=:strasse2 OR LOWER(STRASSE)=:strasse3) AND HAUSNUMMER=:hausnummer",
        TParams{{"ort", LowerCase(ort.Ort)},
                {"strasse", strasse},
                {"strasse2", ReplaceAll(strasse, "str.", "straße")},
                {"strasse3", ReplaceAll(strasse, "strasse.", "straße")},
                {"hausnummer", ort.Hausnummer}},
        kLesen);
    // An empty KOORDX, or no row at all, means no house-number coordinate; only the first matching
    // row is used.
    const std::string kx = FieldAsStringDef(*rs, "KOORDX", "");
    if (kx.empty()) return false;
    Speichern(k, n, Zahl(kx), Zahl(FieldAsStringDef(*rs, "KOORDY", "")), "Hausnummerdaten QAN");
    NotifyServer(k, "MAP|EINSATZ|" + n);
    k.Log.Add(7, "Hausnummerkoordinate gefunden und verwendet.");
    return true;
  } catch (const std::exception& e) {
    k.Log.Add(3, "Fehler bei Ermittlung der Hausnummer-Koordinate: %s", {e.what()});
    return false;
  }
}

// The online geocoding service; true when it gave the position. Skipped unless both the request
// template and the request itself are configured.
bool Online(TKontext& k, const std::string& n, const TEinsatzort& ort) {
  // Read on every call, so a changed ini file takes effect with the next incident.
  std::string url = Read(k.Ini, einstellungen::KoordinatenUrl);
  if (url.empty() || !k.GeocodingRequest) {
    k.Log.Add(7, "Kein Geocoding-Dienst eingerichtet (Koordinaten/URL), Online-Suche entfällt.");
    return false;
  }
  k.Log.Add(7, "Starte Geocoding online...");
  // Each placeholder is replaced by the encoded field, in this order; a placeholder missing from
  // the template is simply not replaced.
  for (const auto& [platzhalter, wert] : {std::pair{"%ORT%", &ort.Ort},
                                          {"%ORTSTEIL%", &ort.Ortsteil},
                                          {"%STRASSE%", &ort.Strasse},
                                          {"%HAUSNUMMER%", &ort.Hausnummer},
                                          {"%PLZ%", &ort.Plz}}) {
    url = ReplaceAllText(url, platzhalter, GeocodingText(*wert));
  }
  // Online has no try block: an exception of the request ends the whole search in
  // FindKoordinaten's handler, and the street step is skipped.
  const std::string antwort = k.GeocodingRequest(url);
  k.Log.Add(7, "Ergebnis: " + antwort);
  const std::string paar = ParseGeocodingAnswer(antwort);
  if (paar.empty()) return false;
  // ParseGeocodingAnswer joins its two values with '|', so a non-empty pair always holds one.
  const std::size_t strich = paar.find('|');
  std::string erster = paar.substr(0, strich), zweiter = paar.substr(strich + 1);
  // Services answer latitude first; a first value not above 20 is taken as the longitude.
  if (Zahl(ReplaceAll(erster, ".", ",")) > 20) std::swap(erster, zweiter);
  // Stored as the service's text, with the decimal point, not parsed into a number.
  Speichern(k, n, erster, zweiter, "OSM");
  NotifyServer(k, "MAP|EINSATZ|" + n);
  k.Log.Add(7, "Online-Koordinaten verwendet.");
  return true;
}

}  // namespace

void FindKoordinaten(TKontext& k, const std::string& einsatznummer) {
  try {
    const std::string n = SqlKey(einsatznummer);
    const TEinsatzort ort = LeseEinsatzort(k, n);
    // An object match wins over every other source and skips the house-number and online steps
    // entirely.
    if (!ort.OX.empty()) {
      Speichern(k, n, Zahl(ort.OX), Zahl(ort.OY), "Objektdaten QAN");
      NotifyServer(k, "MAP|EINSATZ|" + n);
      k.Log.Add(7, "Objektkoordinate gefunden und verwendet.");
      return;
    }
    // Short-circuit order: the online step runs only when the house number failed, and the street
    // step only when both failed and SX is not empty; otherwise nothing is stored and no telegram
    // is sent.
    if (Hausnummer(k, n, ort) || Online(k, n, ort) || ort.SX.empty()) return;
    Speichern(k, n, Zahl(ort.SX), Zahl(ort.SY), "Straßendaten QAN");
    k.Log.Add(7, "Koordinate Straße aus Stammdaten gefunden und verwendet.");
    NotifyServer(k, "MAP|EINSATZ|" + n);
  } catch (const std::exception& e) {
    // Catches failures of SqlKey, the incident query, the object or street write and the online
    // step, each ending the search.
    k.Log.Add(3, "Fehler bei Koordinatenermittlung: %s", {e.what()});
  }
}

void TransformKoordinaten(TKontext& k, const std::string& einsatznummer, const std::string& kx,
                          const std::string& ky) {
  // Either value empty stops before SqlKey and before the tool is started.
  if (kx.empty() || ky.empty()) {
    k.Log.Add(3, " Keine Koordinaten übermittelt, Koordinaten-Transformation abgebrochen.");
    return;
  }
  try {
    const std::string n = SqlKey(einsatznummer);
    // Not a number until the tool has delivered one: zeros would be a position in the ocean.
    double x = std::numeric_limits<double>::quiet_NaN();
    double y = x;
    // Source is zone 4 Gauss-Krüger and target WGS 84; the wait is the context's when set,
    // otherwise 840 ms.
    ConvertKoordinaten(k.ToolFolder.string(), kx, ky, "31468", "4326", x, y,
                       k.KonverterWartezeit.value_or(kKonverterWartezeit));
    // Catches both the untouched NaN of a missing or single-part output and an infinite parse.
    if (!std::isfinite(x) || !std::isfinite(y)) {
      k.Log.Add(3,
                "Koordinatentransformation ohne Ergebnis von geowandler, die Koordinaten bleiben "
                "unverändert.");
      return;
    }
    // FloatToStr with German settings writes a comma; it becomes '.' so the column gets e.g.
    // "11.576124" as text.
    const std::string sx = ReplaceAll(FloatToStr(x, GermanFormatSettings()), ",", ".");
    const std::string sy = ReplaceAll(FloatToStr(y, GermanFormatSettings()), ",", ".");
    // Log line only; the statement executed below is the parameterized one.
    k.Log.Add(7, " Update-Befehl nach Koordinaten-Transformation: UPDATE EINSAETZE SET KOORDX='" +
                     sx + "', KOORDY='" + sy + "'  WHERE EINSATZNUMMER = " + n);
    // Unlike FindKoordinaten, KOORD_SOURCE is left as it was and no MAP telegram follows.
    ExecStatement(
        k.Database,
        "UPDATE EINSAETZE SET KOORDX=:KOORDX, KOORDY=:KOORDY WHERE EINSATZNUMMER=:EINSATZNUMMER",
        TParams{{"KOORDX", sx}, {"KOORDY", sy}, {"EINSATZNUMMER", n}});
  } catch (const std::exception& e) {
    k.Log.Add(3, "Fehler bei Koordinatentransformation: %s", {e.what()});
  }
}

std::string GeocodingText(std::string_view value) {
  std::string text(value);
  // Umlauts are spelled out before encoding so they leave as plain letters; "Ä" and "ä" both
  // become lower-case "ae".
  for (const auto& [zeichen, ersatz] : {std::pair{"ä", "ae"},
                                        {"Ä", "ae"},
                                        {"ß", "ss"},
                                        {"ẞ", "ss"},
                                        {"ö", "oe"},
                                        {"Ö", "oe"},
                                        {"ü", "ue"},
                                        {"Ü", "ue"}}) {
    text = ReplaceAll(text, zeichen, ersatz);
  }
  // High nibble first, then low: '/' (0x2F) becomes "%2F" and '+' (0x2B) "%2B"; each byte of any
  // other non-ASCII character gets its own %XX.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    const bool frei = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                      b == '-' || b == '.' || b == '_' || b == '~';
    if (c == ' ') {
      out += '+';  // a "+" of the value itself is encoded below, so it stays a plus
    } else if (frei) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  return out;
}

// The keys must appear exactly as written, without blanks: `"lat": "48.1"` is not found.
std::string ParseGeocodingAnswer(std::string_view answer) {
  // The text after `key` up to the next double quote, searched from `from`; where that text
  // begins goes back in `from`.
  const auto wert = [answer](std::string_view key,
                             std::size_t& from) -> std::optional<std::string> {
    const std::size_t start = answer.find(key, from);
    if (start == std::string_view::npos) return std::nullopt;
    const std::size_t begin = start + key.size();
    const std::size_t end = answer.find('"', begin);
    if (end == std::string_view::npos) return std::nullopt;
    // Moving `from` to the latitude's value means the longitude is searched only after it;
    // `{"lat":"48.13","lon":"11.57"}` gives "48.13|11.57".
    from = begin;
    return std::string(answer.substr(begin, end - begin));
  };
  std::size_t from = 0;
  const std::optional<std::string> lat = wert("\"lat\":\"", from);
  if (!lat) return {};
  const std::optional<std::string> lon = wert("\"lon\":\"", from);
  if (!lon) return {};
  // Commas inside either value become '.', so "48,13" is returned as "48.13".
  return ReplaceAll(*lat + "|" + *lon, ",", ".");
}

}  // namespace hw
