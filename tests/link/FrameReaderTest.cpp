/*
 * Checks the splitter that cuts STX…ETX frame bodies out of a byte stream fed one read event at a
 * time. Each Feed call returns only what that call finished: the completed bodies in order,
 * whether an ENQ byte arrived, and whether an open frame outgrew the limit. Pending reports how
 * many bytes of a still-open frame, counting its STX, the reader holds between calls.
 */
#include "link/FrameReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hw {
namespace {

using Frames = std::vector<std::string>;

// Each case gets a fresh reader and ends outside any frame, so Pending must be zero afterwards.
TEST(FrameReader, SplitsOneReadEvent) {
  struct Case {
    const char* name;
    std::string bytes;
    bool enq;
    Frames frames;
  };
  const Case cases[] = {
      {"enq twice then a frame",
       "\x05\x05\x02"
       "AAAA\x03",
       true,
       {"AAAA"}},
      {"two frames in order", "\x02one\x03\x02two\x03", false, {"one", "two"}},
      {"garbage before, between and after",
       "xx\x03\x02one\x03 ?\x03\x05\x02two\x03tail",
       true,
       {"one", "two"}},
      {"empty frame", "\x02\x03", false, {""}},
      {"second STX belongs to the body",
       "\x02"
       "a\x02"
       "b\x03",
       false,
       {"a\x02"
        "b"}},
      {"enq alone", "\x05", true, {}},
      {"nothing", "", false, {}},
  };
  // Bytes outside a frame, such as the leading "xx\x03" or " ?\x03" between frames, are skipped,
  // while an ENQ there still sets bEnq.
  for (const Case& c : cases) {
    TFrameReader reader;
    const auto r = reader.Feed(c.bytes);
    EXPECT_EQ(r.bEnq, c.enq) << c.name;
    EXPECT_EQ(r.frames, c.frames) << c.name;
    EXPECT_FALSE(r.bOverflow) << c.name;
    EXPECT_EQ(reader.Pending(), 0u) << c.name;
  }
}

TEST(FrameReader, CompletesAFrameSplitAcrossReadEvents) {
  TFrameReader reader;
  auto r = reader.Feed("\x02one\x03\x02tw");
  EXPECT_EQ(r.frames, Frames{"one"});
  // The open frame "\x02tw" is held with its STX, which makes three bytes.
  EXPECT_EQ(reader.Pending(), 3u);

  r = reader.Feed("o-");
  // "o-" only lengthens the open frame, so this call finishes nothing.
  EXPECT_TRUE(r.frames.empty());

  r = reader.Feed("more\x03\x05\x02three\x03");
  EXPECT_TRUE(r.bEnq);
  EXPECT_EQ(r.frames, (Frames{"two-more", "three"}));
  EXPECT_EQ(reader.Pending(), 0u);
}

TEST(FrameReader, EnqCountsOnlyInTheEventThatBroughtIt) {
  TFrameReader reader;
  EXPECT_TRUE(reader
                  .Feed("\x02"
                        "ab\x05")
                  .bEnq);
  // The ENQ inside the open frame set bEnq for the call that brought it and stays in the body; the
  // flag does not carry over to this call.
  const auto r = reader.Feed("cd\x03");
  EXPECT_FALSE(r.bEnq);
  EXPECT_EQ(r.frames, Frames{"ab\x05"
                             "cd"});
}

TEST(FrameReader, DropsAnUnfinishedFrameBeyondTheLimit) {
  TFrameReader reader(8);
  auto r = reader.Feed(std::string("\x02") + "1234567");  // STX and seven: eight bytes kept
  EXPECT_FALSE(r.bOverflow);
  EXPECT_EQ(reader.Pending(), 8u);

  // The ninth byte goes past the limit of 8, so the whole open frame is dropped and Pending falls
  // to zero.
  r = reader.Feed("8");
  EXPECT_TRUE(r.bOverflow);
  EXPECT_EQ(reader.Pending(), 0u);

  // The rest of the dropped frame lies outside any frame; the next frame is read normally.
  r = reader.Feed("rest\x03\x02ok\x03");
  EXPECT_FALSE(r.bOverflow);
  EXPECT_EQ(r.frames, Frames{"ok"});
}

TEST(FrameReader, ResetDropsTheUnfinishedFrame) {
  TFrameReader reader;
  reader.Feed("\x02half");
  reader.Reset();
  EXPECT_EQ(reader.Pending(), 0u);
  // After Reset, "rest\x03" lies outside any frame and is skipped.
  EXPECT_EQ(reader.Feed("rest\x03\x02new\x03").frames, Frames{"new"});
}

}  // namespace
}  // namespace hw
