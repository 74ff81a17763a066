// The central server away while alarms come in: the alarms still become incidents, their
// telegrams are lost with the link, and nothing of them is sent once the link is back.
#include <gtest/gtest.h>
#include <signal.h>

#include <asio/io_context.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "service/mdlserver.h"
#include "tests/faults/ScenarioSupport.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestDb.h"

namespace hw {
namespace {

namespace fs = std::filesystem;
using test::Count;
using test::NewIncidents;
using test::SimOutput;

std::string IncidentNumber(const TConnectionParams& db, const std::string& marker) {
  TDatabase connection(db, test::TestClock());
  connection.Connect();
  const auto rows = test::Zeilen(
      connection, "SELECT EINSATZNUMMER FROM EINSAETZE WHERE STICHWORT = :m", {{"m", marker}});
  return rows.size() == 1 ? rows[0][0] : "";
}

TEST(CentralServerDown, AlarmsBecomeIncidentsAndTheirTelegramsAreNeverSentLater) {
  const TConnectionParams db = test::CreateTestDatabase("faults_central_server", true);
  const int simPort = test::FreePort();
  test::TServiceHome home(db, simPort, "[Checkdir]\nAktiv=1\nDir=eingang\n");
  const fs::path dir = home.Path() / "eingang";
  fs::create_directory(dir);
  test::PutAlarmRules(home);
  auto sim = test::StartSim(home, simPort);
  asio::io_context io;
  TSystemClock clock;
  // The link is opened again soon after the server is back.
  TQANeinsatzservice service(io, home.Path(), test::BinaryDir(), clock, test::QuickTimings());
  ASSERT_TRUE(service.ServiceStart());
  const auto log = [&] { return test::FileBytes(home.Log()); };
  ASSERT_TRUE(test::RunUntil(io, [&] { return Count(log(), "Verbunden mit QAN-Server.") == 1; }))
      << log();

  test::PutFileBytes(dir / "a.txt", test::TextAlarm("ZS-A"));
  ASSERT_TRUE(test::RunUntil(io, [&] { return NewIncidents(SimOutput(home)).size() == 1; }))
      << log();

  sim->Signal(SIGKILL);
  sim->Wait();
  ASSERT_TRUE(test::RunUntil(io, [&] {
    return Count(log(), "Verbindung zu QAN-Server getrennt.") == 1;
  })) << log();
  test::PutFileBytes(dir / "b.txt", test::TextAlarm("ZS-B"));
  ASSERT_TRUE(test::RunUntil(io, [&] { return fs::exists(dir / "old" / "b.txt"); })) << log();
  const std::string lost = IncidentNumber(db, "ZS-B");
  ASSERT_FALSE(lost.empty());

  sim = test::StartSim(home, simPort);
  ASSERT_TRUE(test::RunUntil(io, [&] { return Count(log(), "Verbunden mit QAN-Server.") == 2; }))
      << log();
  test::PutFileBytes(dir / "c.txt", test::TextAlarm("ZS-C"));
  ASSERT_TRUE(test::RunUntil(io, [&] { return NewIncidents(SimOutput(home)).size() == 2; }))
      << log() << SimOutput(home);
  service.ServiceStop();

  EXPECT_EQ(test::IncidentsByMarker(db, "ZS-"), test::Once({"ZS-A", "ZS-B", "ZS-C"}));
  EXPECT_EQ(NewIncidents(SimOutput(home)),
            (std::vector<std::string>{IncidentNumber(db, "ZS-A"), IncidentNumber(db, "ZS-C")}));
  // No telegram about the incident made while the link was down, neither then nor later.
  EXPECT_EQ(Count(SimOutput(home), "|" + lost + "\n"), 0u) << SimOutput(home);
}

}  // namespace
}  // namespace hw
