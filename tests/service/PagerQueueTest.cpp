// Pager alarms inside the running service object while its database does not answer: the decoder's
// lines wait in the queue folder, and the reconnect timer takes them over in arrival order once
// the database answers again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "intake/AlarmQueue.h"
#include "platform/DirectoryListing.h"
#include "service/mdlserver.h"
#include "takeover/QANDatenbank.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/DecoderServer.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestDb.h"

namespace hw {
namespace {

using namespace std::chrono_literals;
using test::TDecoderServer;

TEST(PagerQueue, PagerAlarmsKeptWhileTheDatabaseIsDownAreTakenOverOnTheReconnectTimer) {
  const TConnectionParams db = test::CreateTestDatabase("service_pagerqueue");
  asio::io_context io;
  TDecoderServer decoder(io);
  test::TServiceHome home(
      db, test::FreePort(),
      "[POCSAG]\nAktiv=1\nHost=127.0.0.1\nPort=" + std::to_string(decoder.Port()) + "\n");
  test::PutFileBytes(home.Path() / "riclist.txt", "1234567A\r\n");
  test::PutFileBytes(home.Path() / "pocsag_tags.txt", "interne_nummer\r\nSTICHWORT\r\n");
  for (const char* empty : {"pocsag_festtexte.txt", "replace.txt", "sql.txt"}) {
    test::PutFileBytes(home.Path() / empty, "");
  }
  test::FakeClock clock(MakeLocalDateTime(2024, 12, 16, 8, 37, 5));
  TTimings timings;
  timings.rectimer = 100ms;
  TQANeinsatzservice service(io, home.Path(), test::BinaryDir(), clock, timings);
  ASSERT_TRUE(service.ServiceStart());
  ASSERT_TRUE(test::RunUntil(io, [&] { return decoder.Connected(); }));

  const TConnectionParams good = service.database.Params();
  TConnectionParams down = good;
  down.Port = 1;  // nothing listens there
  service.database.SetParams(down);
  service.database.Disconnect();
  const std::filesystem::path queue = home.Path() / kAlarmQueueFolder;
  decoder.Send(TDecoderServer::Standard("1234567", "A", "2024-0901*B 1"));
  ASSERT_TRUE(test::RunUntil(io, [&] { return ListDirectory(queue).size() == 1; }));
  decoder.Send(TDecoderServer::Standard("1234567", "A", "2024-0902*B 2"));
  ASSERT_TRUE(test::RunUntil(io, [&] { return ListDirectory(queue).size() == 2; }));
  // A reconnect tick that finds no database delivers nothing. The tick logs its attempt before it
  // drains the queue, and the loop runs each tick to its end: one attempt logged after both
  // alarms were kept shows a drain that found them.
  const std::size_t seen = test::LogTexts(home.Log()).size();
  ASSERT_TRUE(test::RunUntil(io, [&] {
    return test::FindLog(test::LogTexts(home.Log()), "Datenbank ist getrennt, starte Reconnect...",
                         seen)
        .has_value();
  })) << test::FileBytes(home.Log());
  EXPECT_EQ(ListDirectory(queue).size(), 2u);

  service.database.SetParams(good);
  ASSERT_TRUE(test::RunUntil(io, [&] { return ListDirectory(queue).empty(); }))
      << test::FileBytes(home.Log());
  TDatabase check(db, clock);
  check.Connect();
  const auto rows =
      OpenQuery(check, "SELECT interne_nummer, STICHWORT FROM EINSAETZE ORDER BY EINSATZNUMMER");
  std::vector<std::string> incidents;
  for (; !rows->Eof(); rows->Next()) {
    incidents.push_back(rows->Field(0).AsString() + " " + rows->Field(1).AsString());
  }
  EXPECT_EQ(incidents, (std::vector<std::string>{"2024-0901 B 1", "2024-0902 B 2"}));
  const auto texts = test::LogTexts(home.Log());
  const auto kept = test::FindLog(texts,
                                  "Datenbank nicht erreichbar, Alarm über POCSAG wird "
                                  "zwischengespeichert (00000000000000000001.alarm)");
  const auto delivered = test::FindLog(texts,
                                       "Zwischengespeicherter Alarm über POCSAG wird "
                                       "ausgewertet (00000000000000000002.alarm)");
  ASSERT_TRUE(kept && delivered) << test::FileBytes(home.Log());
  EXPECT_LT(*kept, *delivered);
  service.ServiceStop();
}

}  // namespace
}  // namespace hw
