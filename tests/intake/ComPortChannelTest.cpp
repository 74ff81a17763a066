// The serial channel over a pseudo-terminal pair (socat) standing in for the cable: alarms end
// with a pause, repeats are ignored, NUL characters vanish, Read_Doppelpunkt, the 64 KiB bound,
// closing, and a device that goes away.
#include "intake/ComPortChannel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/PtyPair.h"
#include "tests/support/TestKontext.h"
#include "tests/support/Waiting.h"

namespace hw {
namespace {

using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

// Pieces that arrive within 500 ms of each other join one alarm, so the tests pause for less (20
// ms, 200 ms) to stay inside one alarm and use Alarm() to wait past it.
constexpr auto kPause = 500ms;  // comtimer; the pieces of one alarm come far closer together
// Logged instead of handing the text on when it equals the last alarm received, after any
// Read_Doppelpunkt cut.
constexpr const char* kRepeat =
    "Eingehender Alarm wird ignoriert, da identisch mit letztem empfangenen Alarm...";

class ComPort : public ::testing::Test {
 protected:
  // The database is made once for the suite, before any fixture is built, because each fixture
  // builds k from *db_.
  static void SetUpTestSuite() {
    db_ = new TConnectionParams(test::CreateTestDatabase("intake_comport"));
  }
  static void TearDownTestSuite() { delete db_; }

  // Every test starts with the channel open on the pty's device; a test that needs another device
  // closes it first.
  void SetUp() override { channel.Open(pty.Device().string()); }

  bool RunUntil(const std::function<bool()>& done) { return test::RunUntil(io, done); }
  void RunFor(std::chrono::milliseconds duration) { test::RunFor(io, duration); }

  // Counts the lines that announce an incoming alarm; each matching line adds 1 through the bool.
  // Repeats and evaluations that throw are announced too, so the count also rises for them.
  std::size_t Completed() const {
    std::size_t n = 0;
    for (const auto& line : k.log.lines) {
      n += line.second.starts_with("Eingehender Alarm über Comport: ");
    }
    return n;
  }
  // Writes one alarm and waits until the pause has completed it.
  void Alarm(const std::string& bytes) {
    const std::size_t before = Completed();
    pty.Write(bytes);
    // An ASSERT in a void helper ends only the helper; the failure still counts for the test.
    ASSERT_TRUE(RunUntil([&] { return Completed() > before; }));
  }

  static TConnectionParams* db_;
  test::TestKontext k{*db_};
  asio::io_context io;
  test::TPtyPair pty;
  Texts texts;
  // Declared after io, k, pty and texts, so it is built after them and destroyed before them. The
  // text "WIRFT" makes the handler throw, so a test can see how the channel treats a failing
  // evaluation.
  TComPortChannel channel{io, k,
                          [this](const std::string& text) {
                            if (text == "WIRFT") throw std::runtime_error("Auswertung gestört");
                            texts.push_back(text);
                          },
                          kPause};
};
TConnectionParams* ComPort::db_ = nullptr;

TEST_F(ComPort, PiecesBeforeThePauseFormOneAlarmAndOnlyADifferentOneEndsARepeat) {
  EXPECT_TRUE(channel.IsOpen());
  pty.Write("B3 Wohn");
  // The 20 ms gap lets the channel read "B3 Wohn" on its own, and the expectation below shows it
  // still joins the next piece.
  RunFor(20ms);  // read as a piece of its own, well within the pause
  Alarm("haus, Hauptstr. 1");
  EXPECT_EQ(texts, Texts{"B3 Wohnhaus, Hauptstr. 1"});
  EXPECT_EQ(k.log.Texts().back(), "Eingehender Alarm über Comport: B3 Wohnhaus, Hauptstr. 1");

  // The same text as the last alarm is logged as a repeat and not handed on.
  Alarm("B3 Wohnhaus, Hauptstr. 1");
  EXPECT_EQ(k.log.Texts().back(), kRepeat);
  Alarm("F1 Container");
  // Only the last alarm counts, so after F1 Container the B3 text is new again. The lower-case
  // text differs, so the comparison keeps letter case.
  Alarm("B3 Wohnhaus, Hauptstr. 1");
  Alarm("b3 wohnhaus, hauptstr. 1");
  EXPECT_EQ(texts, (Texts{"B3 Wohnhaus, Hauptstr. 1", "F1 Container", "B3 Wohnhaus, Hauptstr. 1",
                          "b3 wohnhaus, hauptstr. 1"}));
}

TEST_F(ComPort, NulCharactersVanishAndBytesAreWindows1252) {
  // The literal is split after \xdf because a hex escape would otherwise take the following e as
  // well. The length 11 is given because the data begins with a NUL, which would end a plain
  // C-string.
  Alarm(
      std::string("\0F1\0 Stra\xdf"
                  "e\0",
                  11));
  EXPECT_EQ(texts, Texts{"F1 Straße"});
}

TEST_F(ComPort, ReadDoppelpunktCutsBeforeTheRepeatIsJudged) {
  // Read at every alarm: the text is cut after its first colon before the repeat is judged.
  k.ini.WriteString("POCSAG", "Read_Doppelpunkt", "1");
  Alarm("ALARM: Brand: Scheune");
  Alarm("FEUER: Brand: Scheune");  // the same text after the first colon
  EXPECT_EQ(k.log.Texts().back(), kRepeat);
  Alarm("Ohne Doppelpunkt");
  k.ini.WriteString("POCSAG", "Read_Doppelpunkt", "0");  // read at every alarm
  Alarm("ALARM: Brand: Scheune");
  EXPECT_EQ(texts, (Texts{" Brand: Scheune", "Ohne Doppelpunkt", "ALARM: Brand: Scheune"}));
  // The incoming line carries the raw text, before the cut.
  EXPECT_EQ(k.log.Texts()[1], "Eingehender Alarm über Comport: FEUER: Brand: Scheune");
}

TEST_F(ComPort, AStreamWithoutPauseIsHandedOnAt64KiB) {
  const std::string full(TComPortChannel::kMaxComStr, 'A');
  // The pseudo-terminals hold a few KiB only, so the writer waits for the channel to read.
  std::thread writer([&] { pty.Write(full + "REST"); });
  const bool done = RunUntil([&] { return texts.size() == 2; });
  // Joined before the ASSERT, because a std::thread that is still joinable ends the program when
  // it is destroyed.
  writer.join();
  ASSERT_TRUE(done);
  EXPECT_EQ(texts[0], full);
  EXPECT_EQ(texts[1], "REST");
  const auto& lines = k.log.lines;
  ASSERT_GE(lines.size(), 3u);
  // The warning is logged before the 64 KiB text is announced; REST then waits for a pause of its
  // own.
  EXPECT_EQ(lines[0], (std::pair<int, std::string>{
                          3,
                          "Comport liefert über 64 KiB ohne Pause, der bisherige Text wird "
                          "weitergegeben."}));
  EXPECT_EQ(lines[1].second, "Eingehender Alarm über Comport: " + full);
  EXPECT_EQ(lines.back().second, "Eingehender Alarm über Comport: REST");
}

TEST_F(ComPort, AFailureWhileHandingOnIsLoggedAndTheChannelGoesOn) {
  // The incoming line is logged before the handler throws, so Alarm's wait still ends.
  Alarm("WIRFT");
  EXPECT_EQ(k.log.lines.back(),
            (std::pair<int, std::string>{3, "Fehler bei Com-Timer: Auswertung gestört"}));
  Alarm("F1 Container");
  EXPECT_EQ(texts, Texts{"F1 Container"});
  EXPECT_EQ(k.log.lines.back().second, "Eingehender Alarm über Comport: F1 Container");
}

TEST_F(ComPort, ClosingShowsWhatWasStillWaitingForThePause) {
  pty.Write("B3 Wohn");
  RunFor(200ms);  // read, and still within the pause
  channel.Close();
  EXPECT_FALSE(channel.IsOpen());
  EXPECT_EQ(k.log.lines, (std::vector<std::pair<int, std::string>>{
                             {3,
                              "Alarm über Comport beim Schließen nicht mehr ausgewertet: "
                              "B3 Wohn"}}));
  // Twice the pause shows that no timer left over from the closed channel hands the text on later.
  RunFor(kPause * 2);
  EXPECT_TRUE(texts.empty());
}

TEST_F(ComPort, ADeviceThatGoesAwayIsLoggedAndWhatCameIsStillHandedOn) {
  pty.Write("B3 Wohnhaus");
  RunFor(200ms);  // read, and still within the pause
  pty.Stop();
  ASSERT_TRUE(RunUntil([&] { return texts.size() == 1; }));
  EXPECT_EQ(texts[0], "B3 Wohnhaus");
  EXPECT_FALSE(channel.IsOpen());
  // The read error is logged first, then the incoming line of the text that was still handed on.
  ASSERT_EQ(k.log.lines.size(), 2u);
  EXPECT_EQ(k.log.lines[0].first, 3);
  EXPECT_TRUE(k.log.lines[0].second.starts_with("Fehler beim Lesen vom COM-Port: "))
      << k.log.lines[0].second;
}

TEST_F(ComPort, AMissingDeviceNamesItselfInTheError) {
  channel.Close();
  try {
    channel.Open("/dev/nicht-vorhanden");
    FAIL() << "opened";
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("/dev/nicht-vorhanden: ")) << e.what();
  }
  EXPECT_FALSE(channel.IsOpen());
}

}  // namespace
}  // namespace hw
