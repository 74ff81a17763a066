// The coordinate search with the real online step: the geocoding client of the service, through
// the test command's tinyproxy with the credentials that OPTIONEN names, to the geocoding
// stand-in (tools/geocoder-sim) over TLS with the test CA, falling back to the street master data.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "coordinates/GeocodingRequest.h"
#include "coordinates/mdlkoordinatenermittlung.h"
#include "takeover/QANDatenbank.h"
#include "tests/support/GeocodingServers.h"
#include "tests/support/TestKontext.h"

namespace hw {
namespace {

using namespace std::chrono_literals;

const std::string kKey = "5e8d2c4b6a1f3e9d7c0b2a4f6e8d1c3b";
const TCurlGlobal curlGlobal;  // before any test, as main does it

class OnlineGeocoding : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new TConnectionParams(test::CreateTestDatabase("online_geocoding"));
  }
  static void TearDownTestSuite() { delete db_; }

  void SetUp() override {
    ExecStatement(k.database, "DELETE FROM OPTIONEN");
    ExecStatement(k.database, "DELETE FROM EINSAETZE");
    ExecStatement(k.database, "DELETE FROM STRASSEN");
    std::filesystem::copy_file(test::TestPkiDir() / "ca.crt", k.folder / "test-ca.crt");
    k.ini.WriteString("Koordinaten", "SslCa", "test-ca.crt");
    for (const auto& [name, wert] :
         {std::pair<std::string, std::string>{"PROXY_SERVER", "127.0.0.1"},
          {"PROXY_PORT", std::to_string(proxy.port)},
          {"PROXY_USERNAME", proxy.user},
          {"PROXY_PASSWORD", proxy.password}}) {
      ExecStatement(k.database, "INSERT INTO OPTIONEN (NAME, WERT) VALUES (:N, :W)",
                    TParams{{"N", name}, {"W", wert}});
    }
    k.kontext.GeocodingRequest = [this](const std::string& url) {
      return RequestGeocoding(k, url);
    };
  }

  // An incident in a street that the street master data knows at 10.5 / 51.5.
  std::string Einsatz(const std::string& strasse) {
    ExecStatement(k.database,
                  "INSERT INTO STRASSEN (ORT, ORTSTEIL, STRASSE, PLZ, KOORDX, KOORDY) VALUES "
                  "('Brunnwalde', 'Altstadt', :S, '37999', 10.5, 51.5)",
                  TParams{{"S", strasse}});
    return OpenQuery(k.database,
                     "INSERT INTO EINSAETZE (ORT, ORTSTEIL, STRASSE, HAUSNUMMER) VALUES "
                     "('Brunnwalde', 'Altstadt', :S, '7') RETURNING EINSATZNUMMER",
                     TParams{{"S", strasse}})
        ->Field(0)
        .AsString();
  }

  static TConnectionParams* db_;
  test::TestKontext k{*db_};
  test::GeocoderSim sim;
  const test::TestProxy proxy = test::TestProxyFromEnvironment();
};
TConnectionParams* OnlineGeocoding::db_ = nullptr;

TEST_F(OnlineGeocoding, StoresTheAnswerOrFallsBackToTheStreetWithinTheTimeLimits) {
  struct Case {
    std::string strasse;
    std::string simMode;                 // how the stand-in misbehaves, empty: it answers
    std::optional<std::string> anfrage;  // the search text the stand-in must see
    std::string quelle;
    double x, y;
    std::chrono::milliseconds hoechstens;
  };
  const Case cases[] = {
      {"Große Straße", "", "Grosse+Strasse+7+,37999+Brunnwalde", "OSM", 8.6821267, 50.1109221, 3s},
      {"Münsterplatz", "", "Muensterplatz+7+,37999+Brunnwalde", "OSM", 9.9916, 48.3984, 3s},
      // A first value of 20 or less is taken as the longitude.
      {"Aequatorweg", "", std::nullopt, "OSM", 12.5, 48.7, 3s},
      // "lat": "50.1" with a blank after the colon is not the form the search looks for.
      {"Leerzeichenweg", "", std::nullopt, "Straßendaten QAN", 10.5, 51.5, 3s},
      {"Fehlerweg", "status:500", std::nullopt, "Straßendaten QAN", 10.5, 51.5, 3s},
      // Silent after the request: it costs the stall limit (1.4 s), and the street applies.
      {"Stillweg", "silent", std::nullopt, "Straßendaten QAN", 10.5, 51.5, 3s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strasse);
    k.telegrams.clear();
    k.ini.WriteString(
        "Koordinaten", "URL",
        sim.Url("/" + kKey + "/search?q=%STRASSE%+%HAUSNUMMER%+,%PLZ%+%ORT%&format=json" +
                (c.simMode.empty() ? "" : "&sim=" + c.simMode)));
    const std::string nr = Einsatz(c.strasse);
    const auto start = std::chrono::steady_clock::now();
    FindKoordinaten(k, nr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, c.hoechstens);

    const std::optional<std::string> request = sim.NextLine();
    ASSERT_TRUE(request);
    EXPECT_NE(request->find(" | " + std::string(kGeocodingUserAgent)), std::string::npos)
        << *request;
    if (c.anfrage) {
      EXPECT_NE(request->find("?q=" + *c.anfrage + "&"), std::string::npos) << *request;
    }
    const auto rs = OpenQuery(k.database,
                              "SELECT KOORDX, KOORDY, KOORD_SOURCE FROM EINSAETZE WHERE "
                              "EINSATZNUMMER = :N",
                              TParams{{"N", nr}});
    EXPECT_EQ(FieldAsStringDef(*rs, "KOORD_SOURCE", ""), c.quelle);
    EXPECT_DOUBLE_EQ(FieldAsFloatDef(*rs, "KOORDX", 0), c.x);
    EXPECT_DOUBLE_EQ(FieldAsFloatDef(*rs, "KOORDY", 0), c.y);
    EXPECT_EQ(k.telegrams, std::vector<std::string>{"MAP|EINSATZ|" + nr});
  }
  // Neither the access key nor the proxy's password reaches the log.
  for (const auto& [level, text] : k.log.lines) {
    EXPECT_EQ(text.find(kKey), std::string::npos) << text;
    EXPECT_EQ(text.find(proxy.password), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace hw
