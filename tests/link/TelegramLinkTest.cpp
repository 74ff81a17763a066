// The link against a central server played by the test over a real loopback socket.
#include "link/TelegramLink.h"

#include <gtest/gtest.h>

#include <asio/read.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "link/FrameReader.h"
#include "link/TelegramCrypto.h"

namespace hw {
namespace {

using asio::ip::tcp;
using Lines = std::vector<std::pair<int, std::string>>;
using Items = std::vector<std::string>;

const std::string kPass = "k4q8m2x7c1v9b3n6z5a0s8d2f4g7h1j3l6p9o0i2u5y8t1r4";
const std::string kAckItem = "<ACK>";

std::string Frame(std::string_view text) {
  return kStx + EncryptTelegram(text, kPass) + kEtx;
}

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    link.SetAddress("127.0.0.1", acceptor.local_endpoint().port());
    link.SetPassphrase(kPass);
    link.SetLog([this](int level, std::string_view text) { log.emplace_back(level, text); });
    link.SetOnRead([this] { ++reads; });
    link.SetSdsPoll([this] { return sds_on; }, [this] { ++sds_polls; });
  }

  // Runs the loop until `done` holds; false after ten seconds.
  bool RunUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (io.stopped()) io.restart();  // it stops whenever it runs out of work
      io.run_for(std::chrono::milliseconds(2));
      Drain();
    }
    return true;
  }

  // Bytes the link has written so far, collected without blocking.
  void Drain() {
    if (!server.is_open()) return;
    std::error_code ec;
    const std::size_t n = server.available(ec);
    if (ec || n == 0) return;
    std::string chunk(n, '\0');
    asio::read(server, asio::buffer(chunk), ec);
    received += chunk;
  }

  void Connect() {
    acceptor.async_accept(server, [](const std::error_code&) {});
    link.Open();
    ASSERT_TRUE(RunUntil([&] { return link.Active() && server.is_open(); }));
  }

  // One write, so the link sees it as one read event.
  void Send(const std::string& bytes) {
    const int before = reads;
    asio::write(server, asio::buffer(bytes));
    ASSERT_TRUE(RunUntil([&] { return reads > before; }));
  }

  // What the link sent, decoded: "<ACK>" or a telegram text.
  Items Sent(std::size_t expected) {
    EXPECT_TRUE(RunUntil([&] { return Decode(received).size() >= expected; }));
    return Decode(received);
  }
  static Items Decode(std::string_view bytes) {
    Items items;
    TFrameReader reader;
    // Fed in pieces between the ACK bytes, so that each ACK keeps its place among the frames.
    while (true) {
      const std::size_t ack = std::min(bytes.find(kAck), bytes.size());
      for (const std::string& body : reader.Feed(bytes.substr(0, ack)).frames) {
        items.push_back(DecryptTelegram(body, kPass));
      }
      if (ack == bytes.size()) return items;
      items.push_back(kAckItem);
      bytes.remove_prefix(ack + 1);
    }
  }

  Lines Errors() const {
    Lines errors;
    for (const auto& line : log) {
      if (line.first == 0) errors.push_back(line);
    }
    return errors;
  }

  asio::io_context io;
  tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  tcp::socket server{io};
  TTelegramLink link{io};
  Lines log;
  std::string received;
  int reads = 0;
  int sds_polls = 0;
  bool sds_on = true;
};

const Items kIdentification = {"KONFIG|PROGRAMM|FAXSERVER", "KONFIG|USER|FAXSERVER"};

TEST_F(LinkTest, ConnectsAndIdentifiesOnKonfigDb) {
  EXPECT_FALSE(link.Active());
  Connect();
  EXPECT_EQ(log, (Lines{{5, "Verbindungsaufbau zu QAN-Server..."}}));

  Send(Frame("KONFIG|DB|irgendwas"));
  EXPECT_EQ(Sent(2), kIdentification);
  EXPECT_EQ(log.back(), (std::pair<int, std::string>{5, "Verbunden mit QAN-Server."}));

  // A later configuration telegram is answered again.
  Send(Frame("KONFIG|DB|"));
  EXPECT_EQ(Sent(4).size(), 4u);
}

TEST_F(LinkTest, AnswersOnlyTelegramsThatBeginWithTheirKeyword) {
  Connect();
  Send(Frame("xKONFIG|DB|") + Frame("KONFIG|DB") + Frame("konfig|db|x") + Frame("EINSATZ|NEW|1"));
  sds_on = false;
  Send(Frame("UPDATE|MESSAGING"));
  sds_on = true;
  Send(Frame("UPDATE|MESSAGINGxyz") + Frame("xUPDATE|MESSAGING"));
  // A last one that is answered proves that everything before had been read.
  Send(Frame("KONFIG|DB|1"));
  EXPECT_EQ(Sent(2), kIdentification);
  EXPECT_EQ(sds_polls, 1);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(LinkTest, AnswersEveryReadEventWithEnqWithOneAck) {
  Connect();
  Send("\x05\x05" + Frame("KONFIG|DB|x"));
  EXPECT_EQ(Sent(3), (Items{kAckItem, kIdentification[0], kIdentification[1]}));
  Send("\x05");
  Send("noise\x05\x05\x05");
  EXPECT_EQ(Sent(5).size(), 5u);
  EXPECT_EQ(received.size() - received.find_last_of(kEtx) - 1, 2u);  // two single ACK bytes
  EXPECT_EQ(reads, 3);
}

TEST_F(LinkTest, HandlesFramesAcrossAndWithinReadEvents) {
  Connect();
  const std::string konfig = Frame("KONFIG|DB|x");
  // Two frames with garbage around them in one read event, both handled in order.
  Send("xx" + konfig + "garbage\x03" + Frame("UPDATE|MESSAGING") + "tail");
  EXPECT_EQ(Sent(2), kIdentification);
  EXPECT_EQ(sds_polls, 1);
  // A frame split across two read events is handled once, when its end arrives.
  Send(konfig.substr(0, 30));
  Send(konfig.substr(30));
  EXPECT_EQ(Sent(4).size(), 4u);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(LinkTest, AbandonsTheRestOfAReadEventWithABadFrame) {
  Connect();
  const std::string bad_bodies[] = {
      "!!not base64!!",
      EncryptTelegram("x", kPass).substr(0, 22) + "==",  // 16 bytes: shorter than 32
      std::string(56, 'A'),                              // 42 bytes: not a multiple of 16
      std::string(64, 'A'),                              // 48 zero bytes: bad padding
      EncryptTelegram("KONFIG|DB|x", "wrong-pass-phrase"),
  };
  std::size_t answered = 0;
  for (const std::string& bad : bad_bodies) {
    log.clear();
    // The frame before the bad one is handled; the frame after it, and the unfinished frame at
    // the end, are dropped with the rest of that read event.
    Send(Frame("UPDATE|MESSAGING") + kStx + bad + kEtx + Frame("KONFIG|DB|lost") + kStx + "AAAA");
    ASSERT_EQ(Errors().size(), 1u) << bad;
    EXPECT_TRUE(Errors()[0].second.starts_with("Fehler bei Telegramm RX: ")) << bad;
    EXPECT_GT(Errors()[0].second.size(), 25u) << bad;
    // The connection stays usable; what arrives next is read from scratch.
    Send("AAAA" + kEtx + Frame("KONFIG|DB|next"));
    answered += 2;
    EXPECT_EQ(Sent(answered).size(), answered) << bad;
    EXPECT_EQ(Errors().size(), 1u) << bad;
    EXPECT_TRUE(link.Active());
  }
  EXPECT_EQ(sds_polls, static_cast<int>(std::size(bad_bodies)));
}

TEST_F(LinkTest, SendsTelegramsAndTheBareAck) {
  // Not connected: dropped without a word.
  link.sendtelegramm("EINSATZ|NEW|4711");
  Connect();
  link.sendtelegramm(std::string(1, kAck));
  ASSERT_TRUE(RunUntil([&] { return !received.empty(); }));
  EXPECT_EQ(received, std::string(1, kAck));

  link.sendtelegramm("EINSATZ|NEW|4711");
  link.sendtelegramm("Übung|Straße");
  EXPECT_EQ(Sent(3), (Items{kAckItem, "EINSATZ|NEW|4711", "Übung|Straße"}));
  EXPECT_EQ(received.size(), 1u + 66u + 46u);

  link.Close();
  EXPECT_FALSE(link.Active());
  link.sendtelegramm("EINSATZ|UPDATE|4711");
  io.run_for(std::chrono::milliseconds(50));
  EXPECT_EQ(log, (Lines{{5, "Verbindungsaufbau zu QAN-Server..."},
                        {5, "Verbindung zu QAN-Server getrennt."}}));
}

TEST_F(LinkTest, ReportsDisconnectsAndErrorsAndReconnects) {
  Connect();
  server.close();  // orderly close by the server
  ASSERT_TRUE(RunUntil([&] { return !link.Active(); }));
  EXPECT_EQ(log.back(), (std::pair<int, std::string>{5, "Verbindung zu QAN-Server getrennt."}));

  server = tcp::socket(io);
  Connect();
  server.set_option(asio::socket_base::linger(true, 0));
  server.close();  // reset by the server
  ASSERT_TRUE(RunUntil([&] { return !link.Active(); }));
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], (std::pair<int, std::string>{
                                     5, "TCP-Fehler - Verbindungsreset zu QAN-Server. Errorcode: " +
                                            std::to_string(ECONNRESET)}));
  EXPECT_EQ(log.back(), (std::pair<int, std::string>{5, "Verbindung zu QAN-Server getrennt."}));

  // By host name, through the resolver.
  server = tcp::socket(io);
  link.SetAddress("localhost", acceptor.local_endpoint().port());
  Connect();
  link.Close();

  // Nobody listens any more: the attempt fails and never counted as active.
  acceptor.close();
  log.clear();
  link.Open();
  EXPECT_FALSE(link.Active());
  ASSERT_TRUE(RunUntil([&] { return !log.empty(); }));
  EXPECT_EQ(log, (Lines{{5, "TCP-Fehler - Verbindungsreset zu QAN-Server. Errorcode: " +
                                std::to_string(ECONNREFUSED)}}));
  EXPECT_FALSE(link.Active());

  log.clear();
  link.SetAddress("127.0.0.1", 0);
  link.Open();
  ASSERT_TRUE(RunUntil([&] { return !log.empty(); }));
  EXPECT_EQ(log, (Lines{{5, "TCP-Fehler - Verbindungsreset zu QAN-Server. Errorcode: " +
                                std::to_string(EINVAL)}}));
}

TEST_F(LinkTest, ClosesTheLinkToAServerThatStopsReading) {
  // The server's receive buffer is small and it never reads, so the link's writes back up soon.
  tcp::acceptor stalled(io);
  stalled.open(tcp::v4());
  stalled.set_option(asio::socket_base::receive_buffer_size(4096));
  stalled.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  stalled.listen();
  tcp::socket peer(io);
  stalled.async_accept(peer, [](const std::error_code&) {});
  link.SetAddress("127.0.0.1", stalled.local_endpoint().port());
  link.Open();
  ASSERT_TRUE(RunUntil([&] { return link.Active() && peer.is_open(); }));

  // Telegrams until the link gives up. Without the bound they would pile up for ever; the loop
  // stops at 64 MiB, far beyond what the kernel buffers and the bound together hold.
  Items sent;
  std::size_t offered = 0;
  while (link.Active() && offered < 64u * 1024 * 1024) {
    sent.push_back("EINSATZ|UPDATE|" + std::to_string(sent.size()) + "|" + std::string(1000, 'x'));
    link.sendtelegramm(sent.back());
    offered += sent.back().size();
    if (io.stopped()) io.restart();
    io.poll();  // the writes go on as far as the kernel takes them
  }
  ASSERT_FALSE(link.Active()) << offered << " bytes offered";
  EXPECT_EQ(log, (Lines{{5, "Verbindungsaufbau zu QAN-Server..."},
                        {3,
                         "Verbindung zum QAN-Server wegen Sendestau geschlossen (256 KiB nicht "
                         "abgenommen)."},
                        {5, "Verbindung zu QAN-Server getrennt."}}));

  // The server got the first telegrams in order, complete, and not the one that did not fit.
  std::string bytes;
  std::error_code ec;
  asio::read(peer, asio::dynamic_buffer(bytes), ec);
  EXPECT_EQ(ec, asio::error::eof);
  const Items arrived = Decode(bytes);
  ASSERT_LT(arrived.size(), sent.size());
  EXPECT_TRUE(std::equal(arrived.begin(), arrived.end(), sent.begin()));

  // Opened again, the link sends as before.
  link.SetAddress("127.0.0.1", acceptor.local_endpoint().port());
  Connect();
  link.sendtelegramm("EINSATZ|NEW|4711");
  EXPECT_EQ(Sent(1), (Items{"EINSATZ|NEW|4711"}));
}

TEST_F(LinkTest, ClosesCleanlyWhenACallOutThrowsAndOpensAgain) {
  std::string fault;  // the call-out that throws
  link.SetOnRead([&] {
    ++reads;
    if (fault == "on-read") throw 7;
  });
  link.SetSdsPoll([] { return true; },
                  [&] {
                    if (fault == "sds-poll") throw 7;
                  });
  link.SetLog([&](int level, std::string_view text) {
    log.emplace_back(level, text);
    if (fault == "log" && text == "Verbindungsaufbau zu QAN-Server...") {
      throw std::runtime_error("Datenträger voll");
    }
  });
  const struct {
    std::string fault;
    std::string error;
  } cases[] = {
      {"on-read", "unbekannter Fehler"},
      {"sds-poll", "unbekannter Fehler"},
      {"log", "Datenträger voll"},  // in the connect event
  };
  Connect();
  for (const auto& c : cases) {
    fault = c.fault;
    log.clear();
    if (c.fault == "log") {
      link.Close();
      server = tcp::socket(io);
      acceptor.async_accept(server, [](const std::error_code&) {});
      link.Open();
    } else {
      asio::write(server, asio::buffer(Frame("UPDATE|MESSAGING")));
    }
    // The loop goes on; the link, stopped half-way through an event, is closed.
    ASSERT_TRUE(RunUntil([&] { return !Errors().empty() && !link.Active(); })) << c.fault;
    EXPECT_EQ(Errors(), (Lines{{0, "Fehler im Ereignis der QAN-Server-Verbindung: " + c.error}}))
        << c.fault;
    EXPECT_EQ(log.back(), (std::pair<int, std::string>{5, "Verbindung zu QAN-Server getrennt."}))
        << c.fault;

    fault.clear();
    received.clear();
    server = tcp::socket(io);
    Connect();
    Send(Frame("KONFIG|DB|x"));
    EXPECT_EQ(Sent(2), kIdentification) << c.fault;
  }
}

}  // namespace
}  // namespace hw
