// The intake channels end to end through the real halvoranwache executable, with a program
// folder as an installation has it (riclist.txt, rule files) against the demo data: a decoder on a
// loopback socket, a socat cable, a file dropped into the watched directory and an SDS row that
// the central server announces deliver one alarm each, and each becomes an EINSAETZE row that the
// central-server simulator hears of as "EINSATZ|NEW|".
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <asio/io_context.hpp>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "takeover/Database.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/DecoderServer.h"
#include "tests/support/FileBytes.h"
#include "tests/support/GeocodingServers.h"
#include "tests/support/Mailbox.h"
#include "tests/support/PtyPair.h"
#include "tests/support/TestDb.h"

namespace hw {
namespace {

using test::NewIncidents;
using test::SimOutput;
using test::TDecoderServer;

class IntakeBinary : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new TConnectionParams(test::CreateTestDatabase("service_intake_binary", true));
  }
  static void TearDownTestSuite() { delete db_; }

  // The columns the pager rules fill, of incident `nr`.
  std::vector<std::string> Row(const std::string& nr) {
    TDatabase db(*db_, test::TestClock());
    db.Connect();
    const auto rs = db.Execute(
                          "SELECT interne_nummer, STICHWORT, STRASSE, HAUSNUMMER, ORT FROM "
                          "EINSAETZE WHERE EINSATZNUMMER = " +
                          std::to_string(std::stoll(nr)))
                        .Rows;
    std::vector<std::string> row;
    if (rs->Eof()) return row;
    for (std::size_t i = 0; i < 5; ++i) row.push_back(rs->Field(i).AsString());
    return row;
  }

  // The rule files of free alarm texts (files, mails): "ENR:", "Stichwort:", "Strasse:" and
  // "Ort:" lines fill their columns; no replacements, fixed texts or administrator's SQL.
  static void PutTextRules(const test::TServiceHome& home) {
    test::PutFileBytes(home.Path() / "tags.txt",
                       "ENR: :=interne_nummer\r\nStichwort: :=STICHWORT\r\nStrasse: :=STRASSE\r\n"
                       "Ort: :=ORT\r\n");
    for (const char* empty : {"festtexte.txt", "replace.txt", "sql.txt"}) {
      test::PutFileBytes(home.Path() / empty, "");
    }
  }

  // Starts the simulator and the service on `home` and waits until the link is identified.
  std::unique_ptr<test::TChild> StartService(const test::TServiceHome& home, int simPort,
                                             std::unique_ptr<test::TChild>& sim) {
    sim = test::StartSim(home, simPort);
    return test::StartService(home);
  }
  // Stops the service and checks that the run logged no failure of level 0.
  static void Stop(test::TChild& service, const test::TServiceHome& home) {
    service.Signal(SIGTERM);
    EXPECT_EQ(service.Wait(), 0);
    const auto levels = test::LogLevels(home.Log());
    EXPECT_EQ(std::count(levels.begin(), levels.end(), "EMERGENCY"), 0)
        << test::FileBytes(home.Log());
  }

  static TConnectionParams* db_;
};
TConnectionParams* IntakeBinary::db_ = nullptr;

TEST_F(IntakeBinary, APagerAndASerialAlarmBecomeIncidentsAtTheCentralServer) {
  asio::io_context io;
  TDecoderServer decoder(io);
  test::TPtyPair serial;
  const int simPort = test::FreePort();
  test::TServiceHome home(
      *db_, simPort,
      "[POCSAG]\nAktiv=1\nHost=127.0.0.1\nPort=" + std::to_string(decoder.Port()) +
          "\n[Comport]\nAktiv=1\nPort=" + serial.Device().string() + "\n");
  test::PutFileBytes(home.Path() / "riclist.txt", "1234567A\r\n7654321B\r\n");
  test::PutFileBytes(home.Path() / "pocsag_tags.txt",
                     "interne_nummer\r\nSTICHWORT\r\nSTRASSE\r\nHAUSNUMMER\r\nORT\r\n");
  test::PutFileBytes(home.Path() / "pocsag_festtexte.txt", "");
  test::PutFileBytes(home.Path() / "replace.txt", "");
  test::PutFileBytes(home.Path() / "sql.txt", "");
  std::unique_ptr<test::TChild> sim;
  // A telegram sent while the link is down is lost: the alarms wait for the link.
  const auto service = StartService(home, simPort, sim);
  const auto log = [&] { return test::FileBytes(home.Log()); };
  ASSERT_TRUE(test::RunUntil(io, [&] { return decoder.Connected(); })) << log();
  // The decoder speaks Windows-1252.
  decoder.Send(TDecoderServer::Standard("1234567", "A",
                                        "2024-0815*B 3*Hauptstra\xdf"
                                        "e*12*Brunnwalde"));
  ASSERT_TRUE(test::WaitUntil([&] { return NewIncidents(SimOutput(home)).size() == 1; }))
      << log() << SimOutput(home);
  const std::string pager = NewIncidents(SimOutput(home))[0];
  EXPECT_EQ(Row(pager),
            (std::vector<std::string>{"2024-0815", "B 3", "Hauptstraße", "12", "Brunnwalde"}));

  serial.Write("2024-0816*TH Baum*Marktplatz*1*Brunnwalde");
  ASSERT_TRUE(test::WaitUntil([&] { return NewIncidents(SimOutput(home)).size() == 2; }))
      << log() << SimOutput(home);
  const std::string serialNr = NewIncidents(SimOutput(home))[1];
  EXPECT_NE(serialNr, pager);
  EXPECT_EQ(Row(serialNr),
            (std::vector<std::string>{"2024-0816", "TH Baum", "Marktplatz", "1", "Brunnwalde"}));
  Stop(*service, home);
}

TEST_F(IntakeBinary, AFileInTheWatchedDirectoryBecomesAnIncident) {
  const int simPort = test::FreePort();
  test::TServiceHome home(*db_, simPort, "[Checkdir]\nAktiv=1\n");
  const std::filesystem::path dir = home.Path() / "eingang";
  std::filesystem::create_directory(dir);
  TIniFile(home.Ini()).WriteString("Checkdir", "Dir", dir.string());
  test::PutFileBytes(home.Path() / "listdir.dat", "");
  PutTextRules(home);
  std::unique_ptr<test::TChild> sim;
  const auto service = StartService(home, simPort, sim);

  test::PutFileBytes(dir / "fax.txt",
                     "ENR: 2024-0817\r\nStichwort: B 2\r\nStrasse: Marktplatz\r\nOrt: "
                     "Brunnwalde\r\n");
  ASSERT_TRUE(test::WaitUntil([&] { return NewIncidents(SimOutput(home)).size() == 1; }))
      << test::FileBytes(home.Log()) << SimOutput(home);
  EXPECT_EQ(Row(NewIncidents(SimOutput(home))[0]),
            (std::vector<std::string>{"2024-0817", "B 2", "Marktplatz", "", "Brunnwalde"}));
  EXPECT_TRUE(test::WaitUntil([&] { return std::filesystem::exists(dir / "old" / "fax.txt"); }));
  Stop(*service, home);
}

TEST_F(IntakeBinary, AnSdsThatTheCentralServerAnnouncesBecomesAnIncident) {
  const int simPort = test::FreePort();
  test::TServiceHome home(*db_, simPort, "[CheckSDS]\nAktiv=1\nAbsender=4711\n");
  test::PutFileBytes(home.Path() / "pocsag_tags.txt", "interne_nummer\r\nSTICHWORT\r\nORT\r\n");
  for (const char* empty : {"pocsag_festtexte.txt", "replace.txt", "sql.txt"}) {
    test::PutFileBytes(home.Path() / empty, "");
  }
  std::unique_ptr<test::TChild> sim;
  const auto service = StartService(home, simPort, sim);

  TDatabase db(*db_, test::TestClock());
  db.Connect();
  db.Execute("INSERT INTO MESSAGING (TYP,ABSENDER,INHALT) VALUES ('T','4711',:t)",
             {{"t", std::string("2024-0818*B 3*Brunnwalde")}});
  sim->Signal(SIGUSR1);  // "UPDATE|MESSAGING"; the 60-second sdstimer would come too late
  ASSERT_TRUE(test::WaitUntil([&] { return NewIncidents(SimOutput(home)).size() == 1; }))
      << test::FileBytes(home.Log()) << SimOutput(home);
  EXPECT_EQ(Row(NewIncidents(SimOutput(home))[0]),
            (std::vector<std::string>{"2024-0818", "B 3", "", "", "Brunnwalde"}));
  Stop(*service, home);
}

TEST_F(IntakeBinary, AMailInThePop3MailboxOrTheImapInboxBecomesAnIncident) {
  struct Case {
    const char* section;
    int port;  // plain, offering STARTTLS
    const char* enr;
  };
  const Case cases[] = {
      {"POP3", test::DovecotPop3Port(), "2024-0900"},
      {"IMAP", test::DovecotImapPort(), "2024-0901"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    test::TTestMailbox mailbox(std::string("binary_") + c.section);
    const int simPort = test::FreePort();
    test::TServiceHome home(
        *db_, simPort,
        std::string("[") + c.section +
            "]\nAktiv=1\nChecktime=1\nHost=127.0.0.1\nPort=" + std::to_string(c.port) +
            "\nUsername=" + mailbox.User() + "\nPasswort=" + test::kDovecotPassword +
            "\nSSL=1\nSTARTTLS=1\nSslCa=" + (test::TestPkiDir() / "ca.crt").string() + "\n");
    PutTextRules(home);
    std::unique_ptr<test::TChild> sim;
    const auto service = StartService(home, simPort, sim);

    mailbox.Deliver(
        "From: leitstelle@example.org\r\nSubject: Alarm\r\n"
        "Content-Type: text/plain; charset=ISO-8859-1\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
        "ENR: " +
        std::string(c.enr) + "\r\nStichwort: B 2\r\nStrasse: Gr=FCner Weg\r\nOrt: Brunnwalde\r\n");
    ASSERT_TRUE(test::WaitUntil([&] { return NewIncidents(SimOutput(home)).size() == 1; }))
        << test::FileBytes(home.Log()) << SimOutput(home);
    EXPECT_EQ(Row(NewIncidents(SimOutput(home))[0]),
              (std::vector<std::string>{c.enr, "B 2", "Grüner Weg", "", "Brunnwalde"}));
    EXPECT_TRUE(test::WaitUntil([&] { return mailbox.Count() == 0; }));
    // The mail's archive, named by the time of the run, beside the evaluation's copy of the text.
    int archives = 0;
    for (const auto& entry : std::filesystem::directory_iterator(home.Path() / "old")) {
      const std::string name = entry.path().filename();
      archives += name.starts_with("alarmmail_") && name.ends_with(".txt");
    }
    EXPECT_EQ(archives, 1);
    Stop(*service, home);
  }
}

}  // namespace
}  // namespace hw
