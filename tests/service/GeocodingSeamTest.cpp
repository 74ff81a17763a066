// The service fills the context's geocoding seam with the online geocoding request, which reads
// the service's own ini file and database.
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <string>

#include "platform/CurlTransport.h"
#include "service/mdlserver.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/GeocodingServers.h"
#include "tests/support/TestDb.h"

namespace hw {
namespace {

const TCurlGlobal curlGlobal;  // before any test, as main does it

TEST(GeocodingSeam, TheStartedServiceAsksTheGeocoderWithItsSettings) {
  const TConnectionParams db = test::CreateTestDatabase("service_geocoding");
  test::GeocoderSim sim;
  test::TServiceHome home(
      db, test::FreePort(),
      "[Koordinaten]\nSslCa=" + (test::TestPkiDir() / "ca.crt").string() + "\n");
  asio::io_context io;
  test::FakeClock clock(MakeLocalDateTime(2024, 12, 16, 8, 37, 5));
  TQANeinsatzservice service(io, home.Path(), test::BinaryDir(), clock);
  ASSERT_TRUE(service.ServiceStart());

  const std::string answer = service.Kontext().GeocodingRequest(
      sim.Url("/0f3c9a7e5b1d4c2a8e6f0b9d7c5a3e1f/search?q=Aequatorweg&format=json"));
  EXPECT_TRUE(answer.starts_with(R"([{"place_id":301,)")) << answer;
  service.ServiceStop();
}

}  // namespace
}  // namespace hw
