// The decoder connection against a decoder played by the test on a loopback socket: connect,
// messages split by TCP, the RIC list read for every line, the format settings read live, and a
// connection that ends or never comes about.
#include "intake/PocsagClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/DecoderServer.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestKontext.h"
#include "tests/support/Waiting.h"

namespace hw {
namespace {

using namespace std::chrono_literals;
using Texts = std::vector<std::string>;
using test::RunUntil;
using test::TDecoderServer;

// Members are built in declaration order, so `io` and `k` exist before `decoder` and `client` take
// them. Every text the client hands on is collected in `texts`.
class PocsagClient : public ::testing::Test {
 protected:
  // `db_` has to be set before any fixture object exists, because each test's `k` is built from
  // `*db_`.
  static void SetUpTestSuite() { db_ = new TConnectionParams(test::CreateTestDatabase("intake")); }
  static void TearDownTestSuite() { delete db_; }

  void SetUp() override {
    client.SetAddress("127.0.0.1", decoder.Port());
    // Every test starts with a list holding the key 1234567A, which is the key of the standard
    // lines the tests send.
    test::PutFileBytes(k.folder / "riclist.txt", "1234567A\r\n");
  }

  void Connect() {
    // Counting accepted connections first lets the wait recognise a new connection rather than one
    // accepted earlier, which matters when the reconnect test connects a second time.
    const int before = decoder.Accepted();
    client.Open();
    ASSERT_TRUE(RunUntil(io, [&] { return client.Active() && decoder.Accepted() > before; }));
  }

  // Read events the client has handled so far.
  std::size_t Reads() const {
    std::size_t n = 0;
    // The client logs one "sbuffer: " line for each read event, so this count equals the number of
    // read events handled.
    for (const auto& line : k.log.lines) n += line.second.starts_with("sbuffer: ");
    return n;
  }
  // Sends the parts as read events of their own.
  void SendSegments(const Texts& parts) {
    // After each part is sent, the send waits until the client has logged one more read event.
    // That way the next part cannot arrive in the same read.
    decoder.SendSegments(parts, [&] {
      const std::size_t before = Reads();
      ASSERT_TRUE(RunUntil(io, [&] { return Reads() > before; }));
    });
  }
  void AwaitTexts(std::size_t n) {
    // At least `n` texts are awaited, not exactly `n`.
    ASSERT_TRUE(RunUntil(io, [&] { return texts.size() >= n; })) << texts.size();
  }

  static TConnectionParams* db_;
  test::TestKontext k{*db_};
  asio::io_context io;
  TDecoderServer decoder{io};
  Texts texts;
  TPocsagClient client{io, k, [this](const std::string& text) { texts.push_back(text); }};
};
TConnectionParams* PocsagClient::db_ = nullptr;

TEST_F(PocsagClient, HandsOnALineThatTcpSplitOnce) {
  Connect();
  EXPECT_EQ(k.log.lines,
            (std::vector<std::pair<int, std::string>>{{5, "Verbunden mit POCSAG Auswertung"}}));

  SendSegments({"POC\t1234567\tA\tB3 Wohn", "haus\r\nPOC\t1234567\tA\tZW", "EI\r\n"});
  AwaitTexts(2);
  EXPECT_EQ(texts, (Texts{"B3 Wohnhaus", "ZWEI"}));
  EXPECT_EQ(Reads(), 3u);  // the parts did arrive as read events of their own
  EXPECT_EQ(k.log.Texts()[1], "sbuffer: POC\t1234567\tA\tB3 Wohn");
}

TEST_F(PocsagClient, ReadsTheRicListForEveryLine) {
  Connect();
  decoder.Send(TDecoderServer::Standard("1234567", "A", "EINS"));
  AwaitTexts(1);

  // The list is swapped between two lines on the same connection. ZWEI is then ignored, which
  // shows the list is read again for each line.
  test::PutFileBytes(k.folder / "riclist.txt", "7654321B\r\n");
  decoder.Send(TDecoderServer::Standard("1234567", "A", "ZWEI"));
  ASSERT_TRUE(RunUntil(io, [&] {
    return k.log.Texts().back() == "Eingehender Alarm für 1234567A - wird ignoriert.";
  }));

  // A list in UTF-16 with byte-order mark is read as well.
  test::PutFileBytes(k.folder / "riclist.txt", std::string("\xff\xfe"
                                                           "1\0"
                                                           "2\0"
                                                           "3\0"
                                                           "4\0"
                                                           "5\0"
                                                           "6\0"
                                                           "7\0"
                                                           "A\0",
                                                           18));
  // The UTF-16 list holds 1234567A, so DREI is handed on.
  decoder.Send(TDecoderServer::Standard("1234567", "A", "DREI"));
  AwaitTexts(2);

  // With the list gone, VIER is logged as incoming but handed on to nothing. FUENF then arrives as
  // a fifth read event on the same connection, showing the connection stayed open.
  std::filesystem::remove(k.folder / "riclist.txt");
  decoder.Send(TDecoderServer::Standard("1234567", "A", "VIER"));
  ASSERT_TRUE(RunUntil(
      io, [&] { return k.log.Texts().back() == "Eingehende Meldung: POC\t1234567\tA\tVIER"; }));
  decoder.Send(TDecoderServer::Standard("1234567", "A", "FUENF"));  // still connected
  ASSERT_TRUE(RunUntil(io, [&] { return Reads() == 5; }));
  EXPECT_EQ(texts, (Texts{"EINS", "DREI"}));
  EXPECT_TRUE(client.Active());
}

// With both flags set, the Dical format is used, and "AB\r\nCD\r\n" arrives as "ABCD". Each later
// change of the ini takes effect at the next read event without reconnecting.
TEST_F(PocsagClient, ReadsTheFormatAtEveryReadEventAndDicalWins) {
  Connect();
  k.ini.WriteString("POCSAG", "DICAL", "1");
  k.ini.WriteString("POCSAG", "Lardis", "1");
  decoder.Send("AB\r\nCD\r\n");
  AwaitTexts(1);

  k.ini.WriteString("POCSAG", "DICAL", "0");
  decoder.Send(TDecoderServer::Lardis("B3 Wohnhaus"));
  AwaitTexts(2);

  k.ini.WriteString("POCSAG", "Lardis", "0");
  decoder.Send(TDecoderServer::Standard("1234567", "A", "F1 Container"));
  AwaitTexts(3);
  EXPECT_EQ(texts, (Texts{"ABCD", "B3 Wohnhaus", "F1 Container"}));
}

// The unfinished "EI" line is pending when the decoder closes. Closing adds no log line. On the
// new connection "NS\r\n" does not complete it, so only ZWEI is handed on.
TEST_F(PocsagClient, AnEndedConnectionIsInactiveSilentlyAndReopensWithoutItsUnfinishedLine) {
  Connect();
  SendSegments({"POC\t1234567\tA\tEI"});
  ASSERT_TRUE(RunUntil(io, [&] { return Reads() == 1; }));
  const std::size_t logged = k.log.lines.size();
  decoder.CloseConnection();
  ASSERT_TRUE(RunUntil(io, [&] { return !client.Active(); }));
  EXPECT_EQ(k.log.lines.size(), logged);

  Connect();
  decoder.Send("NS\r\n" + TDecoderServer::Standard("1234567", "A", "ZWEI"));
  AwaitTexts(1);
  EXPECT_EQ(texts, Texts{"ZWEI"});
}

TEST_F(PocsagClient, AFailedConnectEndsInactiveSilently) {
  asio::io_context quiet;  // nothing else on it, so it runs until the attempt has ended
  int port = 0;
  {
    // Binding to port 0 obtains a free port. The acceptor is closed at the end of this block, so
    // the connect finds no listener there.
    asio::ip::tcp::acceptor closed(quiet, {asio::ip::make_address("127.0.0.1"), 0});
    port = closed.local_endpoint().port();
  }
  TPocsagClient refused(quiet, k, [this](const std::string& text) { texts.push_back(text); });
  refused.SetAddress("127.0.0.1", port);
  refused.Open();
  // `run_for` returns as soon as `quiet` has no more work, so 20 s is only an upper bound.
  quiet.run_for(20s);
  EXPECT_FALSE(refused.Active());
  // A refused connect logs nothing, unlike a successful one, which logs "Verbunden mit POCSAG
  // Auswertung".
  EXPECT_TRUE(k.log.lines.empty());
}

}  // namespace
}  // namespace hw
