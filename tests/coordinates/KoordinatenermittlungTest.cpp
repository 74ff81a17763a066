// The coordinate search against the demo master data of the real database, with a lambda in the
// geocoding seam standing in for the outside geocoding service, and the Gauss-Krüger
// transformation through the real geowandler of this build.
#include "coordinates/mdlkoordinatenermittlung.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "takeover/QANDatenbank.h"
#include "tests/support/TestKontext.h"

namespace hw {
namespace {

const TConnectionParams& Db() {
  static const TConnectionParams params = test::CreateTestDatabase("koordinaten", true);
  return params;
}

// A template as a centre would configure it; the access key is made up.
constexpr const char* kVorlage =
    "https://geo.example/0123456789abcdef0123456789abcdef/search?q=%STRASSE%+%HAUSNUMMER%+,%PLZ%+"
    "%ort%&format=json";

// An answer in the usual form of geocoding services: a list of places, the best first.
std::string Antwort(const std::string& lat, const std::string& lon) {
  return R"([{"place_id":123,"licence":"Data (c) contributors","lat":")" + lat + R"(","lon":")" +
         lon +
         R"(","display_name":"Brunnwalde","importance":0.4},{"place_id":124,"lat":"1.0","lon":"2.0"}])";
}

struct TOrt {
  std::string strasse, hausnummer, objekt, ortsteil = "Altstadt", ort = "Brunnwalde";
};

class Koordinatenermittlung : public ::testing::Test {
 protected:
  Koordinatenermittlung() { ExecStatement(k.database, "DELETE FROM EINSAETZE"); }

  std::string Einsatz(const TOrt& o) {
    return OpenQuery(k.database,
                     "INSERT INTO EINSAETZE (ORT, ORTSTEIL, STRASSE, HAUSNUMMER, OBJEKTNAME) "
                     "VALUES (:O, :OT, :S, :H, :OB) RETURNING EINSATZNUMMER",
                     TParams{{"O", o.ort},
                             {"OT", o.ortsteil},
                             {"S", o.strasse},
                             {"H", o.hausnummer},
                             {"OB", o.objekt}})
        ->Field(0)
        .AsString();
  }

  struct TGespeichert {
    bool gesetzt;
    double x, y;
    std::string quelle;
  };
  TGespeichert Gespeichert(const std::string& nr) {
    const auto rs = OpenQuery(k.database,
                              "SELECT KOORDX, KOORDY, KOORD_SOURCE FROM EINSAETZE WHERE "
                              "EINSATZNUMMER = " +
                                  nr);
    return {!FieldIsNull(*rs, "KOORDX"), FieldAsFloatDef(*rs, "KOORDX", 0),
            FieldAsFloatDef(*rs, "KOORDY", 0), FieldAsStringDef(*rs, "KOORD_SOURCE", "")};
  }

  bool Geloggt(int level, const std::string& text) const {
    for (const auto& line : k.log.lines) {
      if (line.first == level && line.second == text) return true;
    }
    return false;
  }

  test::TestKontext k{Db()};
};

TEST_F(Koordinatenermittlung, TakesTheFirstMasterDataSourceThatKnowsThePlace) {
  std::vector<std::string> anfragen;
  k.kontext.GeocodingRequest = [&anfragen](const std::string& url) {
    anfragen.push_back(url);
    return Antwort("50.1", "8.6");
  };  // no URL is configured: never asked
  const struct {
    TOrt ort;
    const char* quelle;
    double x, y;
    const char* meldung;
  } cases[] = {
      // The object wins over the house number of the same address.
      {{"Lindenallee", "12", "Seniorenheim Lindenhof"},
       "Objektdaten QAN",
       10.09861,
       51.29942,
       "Objektkoordinate gefunden und verwendet."},
      {{"Hauptstraße", "12", ""},
       "Hausnummerdaten QAN",
       10.10041,
       51.30302,
       "Hausnummerkoordinate gefunden und verwendet."},
      {{"Hauptstr.", "12", ""},
       "Hausnummerdaten QAN",
       10.10041,
       51.30302,
       "Hausnummerkoordinate gefunden und verwendet."},
      {{"HAUPTSTR.", "12a", ""},
       "Hausnummerdaten QAN",
       10.10044,
       51.30309,
       "Hausnummerkoordinate gefunden und verwendet."},
      {{"Hauptstrasse.", "87", ""},
       "Hausnummerdaten QAN",
       10.10120,
       51.30980,
       "Hausnummerkoordinate gefunden und verwendet."},
      {{"Marktplatz", "99", ""},
       "Straßendaten QAN",
       10.10210,
       51.30120,
       "Koordinate Straße aus Stammdaten gefunden und verwendet."},
      // An object in another street is not this incident's.
      {{"Kirchgasse", "", "Rathaus"},
       "Straßendaten QAN",
       10.10340,
       51.30210,
       "Koordinate Straße aus Stammdaten gefunden und verwendet."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ort.strasse + " " + c.ort.hausnummer);
    k.telegrams.clear();
    k.log.lines.clear();
    const std::string nr = Einsatz(c.ort);
    FindKoordinaten(k, nr);
    const TGespeichert g = Gespeichert(nr);
    EXPECT_EQ(g.quelle, c.quelle);
    EXPECT_DOUBLE_EQ(g.x, c.x);
    EXPECT_DOUBLE_EQ(g.y, c.y);
    EXPECT_EQ(k.telegrams, std::vector<std::string>{"MAP|EINSATZ|" + nr});
    EXPECT_TRUE(Geloggt(7, c.meldung));
  }
  EXPECT_TRUE(anfragen.empty());
}

TEST_F(Koordinatenermittlung, OnlyTheFirstRowOfSeveralStreetRowsCounts) {
  // The demo data split Hauptstraße into two rows with different positions.
  const std::string nr = Einsatz({"Hauptstraße", "30", ""});
  FindKoordinaten(k, nr);
  const TGespeichert g = Gespeichert(nr);
  EXPECT_EQ(g.quelle, "Straßendaten QAN");
  EXPECT_TRUE((g.x == 10.10050 && g.y == 51.30350) || (g.x == 10.10110 && g.y == 51.30900))
      << g.x << " " << g.y;
  EXPECT_EQ(k.telegrams, std::vector<std::string>{"MAP|EINSATZ|" + nr});
}

TEST_F(Koordinatenermittlung, NothingFoundStoresAndSendsNothing) {
  const std::string nr = Einsatz({"Unbekannter Weg", "1", "", ""});
  FindKoordinaten(k, nr);
  EXPECT_FALSE(Gespeichert(nr).gesetzt);
  EXPECT_EQ(Gespeichert(nr).quelle, "");
  EXPECT_TRUE(k.telegrams.empty());
  EXPECT_TRUE(
      Geloggt(7, "Kein Geocoding-Dienst eingerichtet (Koordinaten/URL), Online-Suche entfällt."));
}

TEST_F(Koordinatenermittlung, AsksTheGeocodingServiceOnlyWhenConfigured) {
  int anfragen = 0;
  const std::string nr = Einsatz({"Marktplatz", "99", ""});
  // A URL without a request function, and a request function without a URL: no request.
  k.ini.WriteString("Koordinaten", "URL", kVorlage);
  FindKoordinaten(k, nr);
  k.ini.WriteString("Koordinaten", "URL", "");
  k.kontext.GeocodingRequest = [&anfragen](const std::string&) {
    ++anfragen;
    return Antwort("50.1", "8.6");
  };
  FindKoordinaten(k, nr);
  EXPECT_EQ(anfragen, 0);
  EXPECT_EQ(Gespeichert(nr).quelle, "Straßendaten QAN");
  EXPECT_EQ(k.telegrams, std::vector<std::string>(2, "MAP|EINSATZ|" + nr));
  for (const auto& line : k.log.lines) EXPECT_NE(line.second, "Starte Geocoding online...");
}

TEST_F(Koordinatenermittlung, StoresTheOnlineAnswerOrFallsThroughToTheStreet) {
  k.ini.WriteString("Koordinaten", "URL", kVorlage);
  std::string antwort, url;
  k.kontext.GeocodingRequest = [&](const std::string& u) {
    url = u;
    return antwort;
  };
  const struct {
    TOrt ort;
    std::string antwort;
    const char* anfrage;  // the query part of the URL
    const char* quelle;
    double x, y;
  } cases[] = {
      {{"Große Straße", "5", "", ""},
       Antwort("50.1", "8.6"),
       "q=Grosse+Strasse+5+,+Brunnwalde&format=json",
       "OSM",
       8.6,
       50.1},
      // A first value not above 20 is the longitude.
      {{"Münsterplatz", "1", "", ""},
       Antwort("12.5", "48.25"),
       "q=Muensterplatz+1+,+Brunnwalde&format=json",
       "OSM",
       12.5,
       48.25},
      // No place in the answer: the street master data, with its postcode in the request.
      {{"Marktplatz", "99", ""},
       "[]",
       "q=Marktplatz+99+,37999+Brunnwalde&format=json",
       "Straßendaten QAN",
       10.10210,
       51.30120},
      // A failed request answers with nothing.
      {{"Marktplatz", "98", ""},
       "",
       "q=Marktplatz+98+,37999+Brunnwalde&format=json",
       "Straßendaten QAN",
       10.10210,
       51.30120},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ort.strasse);
    k.telegrams.clear();
    k.log.lines.clear();
    antwort = c.antwort;
    const std::string nr = Einsatz(c.ort);
    FindKoordinaten(k, nr);
    EXPECT_EQ(url, std::string("https://geo.example/0123456789abcdef0123456789abcdef/search?") +
                       c.anfrage);
    const TGespeichert g = Gespeichert(nr);
    EXPECT_EQ(g.quelle, c.quelle);
    EXPECT_DOUBLE_EQ(g.x, c.x);
    EXPECT_DOUBLE_EQ(g.y, c.y);
    EXPECT_EQ(k.telegrams, std::vector<std::string>{"MAP|EINSATZ|" + nr});
    EXPECT_TRUE(Geloggt(7, "Starte Geocoding online..."));
    EXPECT_TRUE(Geloggt(7, "Ergebnis: " + c.antwort));
  }
}

TEST_F(Koordinatenermittlung, AFailingStepIsLoggedAndEndsOrSkipsAsItShould) {
  // A house-number row without its north value: that step fails and the street still serves.
  ExecStatement(k.database,
                "INSERT INTO HAUSNUMMERN (ORT, STRASSE, HAUSNUMMER, KOORDX, KOORDY) VALUES "
                "('Brunnwalde', 'Kirchgasse', '7', 10.1035, NULL)");
  const std::string nr = Einsatz({"Kirchgasse", "7", ""});
  FindKoordinaten(k, nr);
  EXPECT_TRUE(Geloggt(
      3, "Fehler bei Ermittlung der Hausnummer-Koordinate: '' ist kein gültiger Gleitkommawert"));
  EXPECT_EQ(Gespeichert(nr).quelle, "Straßendaten QAN");
  ExecStatement(k.database, "DELETE FROM HAUSNUMMERN WHERE STRASSE = 'Kirchgasse'");

  // An online latitude that is no number ends the search: the street is not used.
  k.ini.WriteString("Koordinaten", "URL", kVorlage);
  k.kontext.GeocodingRequest = [](const std::string&) { return Antwort("n/a", "8.6"); };
  k.telegrams.clear();
  const std::string zweiter = Einsatz({"Marktplatz", "99", ""});
  FindKoordinaten(k, zweiter);
  EXPECT_TRUE(
      Geloggt(3, "Fehler bei Koordinatenermittlung: 'n/a' ist kein gültiger Gleitkommawert"));
  EXPECT_FALSE(Gespeichert(zweiter).gesetzt);
  EXPECT_TRUE(k.telegrams.empty());
}

TEST(Koordinatentexte, GeocodingTextPreparesValuesForTheRequest) {
  const struct {
    const char* wert;
    const char* text;
  } cases[] = {
      {"Große Straße", "Grosse+Strasse"},
      {"Münsterplatz", "Muensterplatz"},
      {"ÄÖÜ äöü ẞß", "aeoeue+aeoeue+ssss"},
      {"Weg 3/1a", "Weg+3%2F1a"},
      {"A+B&c=d#e%", "A%2BB%26c%3Dd%23e%25"},
      {"Élan-1._~", "%C3%89lan-1._~"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GeocodingText(c.wert), c.text) << c.wert;
}

TEST(Koordinatentexte, ParseGeocodingAnswerTakesTheFirstPlace) {
  const struct {
    std::string antwort;
    const char* paar;
  } cases[] = {
      {Antwort("50.5357", "11.9985"), "50.5357|11.9985"},
      {R"([{"lat":"50,1","lon":"8,6"}])", "50.1|8.6"},
      // "lon" is searched from the latitude on, so one before it does not count.
      {R"({"lon":"1","lat":"50.1","x":"y","lon":"8.6"})", "50.1|8.6"},
      {"[]", ""},
      {"<html>502 Bad Gateway</html>", ""},
      {R"([{"lat": "50.1", "lon": "8.6"}])", ""},  // a blank after the colon: no match
      {R"([{"lat":"50.1"}])", ""},                 // no longitude: no pair
      {R"([{"lat":"50.1)", ""},                    // cut off
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseGeocodingAnswer(c.antwort), c.paar) << c.antwort;
}

TEST_F(Koordinatenermittlung, TransformsGaussKruegerThroughTheRealTool) {
  const std::string nr = Einsatz({"Marktplatz", "1", ""});
  TransformKoordinaten(k, nr, "4500000", "5600000");
  const TGespeichert g = Gespeichert(nr);
  EXPECT_EQ(g.x, 11.99851164);
  EXPECT_EQ(g.y, 50.535758213);
  EXPECT_TRUE(Geloggt(7,
                      " Update-Befehl nach Koordinaten-Transformation: UPDATE EINSAETZE SET "
                      "KOORDX='11.99851164', KOORDY='50.535758213'  WHERE EINSATZNUMMER = " +
                          nr));
  // A value in the regional form reaches the tool with a decimal point.
  TransformKoordinaten(k, nr, "4500000,5", "5600000");
  EXPECT_EQ(Gespeichert(nr).x, 11.998518693);
  EXPECT_TRUE(k.telegrams.empty());
}

TEST_F(Koordinatenermittlung, TransformationWithoutAResultLeavesTheCoordinatesAlone) {
  const std::string nr = Einsatz({"Marktplatz", "1", ""});
  ExecStatement(
      k.database,
      "UPDATE EINSAETZE SET KOORDX = 4500000, KOORDY = 5600000 WHERE EINSATZNUMMER = " + nr);
  const struct {
    const char* kx;
    const char* ky;
    bool ohneTool;
    const char* meldung;
  } cases[] = {
      {"", "5600000", false,
       " Keine Koordinaten übermittelt, Koordinaten-Transformation abgebrochen."},
      {"4500000", "", false,
       " Keine Koordinaten übermittelt, Koordinaten-Transformation abgebrochen."},
      // The tool rejects the value and prints nothing: no zeros are written.
      {"abc", "5600000", false,
       "Koordinatentransformation ohne Ergebnis von geowandler, die Koordinaten bleiben "
       "unverändert."},
      {"4500000", "5600000", true,
       "Fehler bei Koordinatentransformation: Anwendung geowandler nicht vorhanden."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.meldung);
    k.log.lines.clear();
    k.kontext.ToolFolder = c.ohneTool ? k.folder.path() : test::BinaryDir();
    TransformKoordinaten(k, nr, c.kx, c.ky);
    EXPECT_EQ(k.log.lines, (std::vector<std::pair<int, std::string>>{{3, c.meldung}}));
    const TGespeichert g = Gespeichert(nr);
    EXPECT_EQ(g.x, 4500000);
    EXPECT_EQ(g.y, 5600000);
  }
}

}  // namespace
}  // namespace hw
