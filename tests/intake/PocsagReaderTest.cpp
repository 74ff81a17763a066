// The decoder's line formats without a socket: what each read event hands on and logs, the RIC
// list, lines split across read events, short lines, and the bound on an unfinished line.
#include "intake/PocsagReader.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/DecoderServer.h"

namespace hw {
namespace {

using Events = std::vector<std::string>;

// Going by the events logged below, this gives "POC\t1234567\tA\t" followed by `text` and CR LF, a
// line whose key 1234567A is in the default list.
std::string DecoderLine(std::string_view text) {
  return test::TDecoderServer::Standard("1234567", "A", text);
}

// Records log lines ("5 text") and handed-on texts ("=> text") in one sequence, so that their
// order shows; the RIC list is a text the test sets, or missing.
class Reader : public ::testing::Test, public TLog {
 protected:
  using TLog::Add;
  // The log level and text are recorded in the same sequence as the handed-on texts, so a test can
  // check their relative order.
  void Add(int level, std::string_view text) noexcept override {
    events.push_back(std::to_string(level) + " " + std::string(text));
  }

  // Each call is one read event. The list callback counts its reads, and when `riclist` is empty
  // it throws, as a missing riclist.txt would.
  void Feed(std::string_view bytes, TPocsagFormat format = TPocsagFormat::Standard) {
    reader.Feed(bytes, format,
                TPocsagCalls{
                    .Log = *this,
                    .ReadRicList =
                        [this] {
                          ++ricReads;
                          if (!riclist) throw std::runtime_error("riclist.txt fehlt");
                          return *riclist;
                        },
                    .Evaluate =
                        [this](const std::string& text) {
                          events.push_back("=> " + text);
                          texts.push_back(text);
                        },
                });
  }

  TPocsagReader reader;
  // The default list holds two keys, one per line.
  std::optional<std::string> riclist = "1234567A\r\n7654321B\r\n";
  Events events;
  Events texts;
  int ricReads = 0;
};

// The order is: the raw read event with its line end, then the line without its line end, then the
// hand-on, and only after that the message that the alarm is taken.
TEST_F(Reader, StandardLineOfAListedAddressIsHandedOnThenLogged) {
  Feed("POC\t1234567\tA\tALARM TEXT\r\n");
  EXPECT_EQ(events, (Events{
                        "5 sbuffer: POC\t1234567\tA\tALARM TEXT\r\n",
                        "5 Eingehende Meldung: POC\t1234567\tA\tALARM TEXT",
                        "=> ALARM TEXT",
                        "5 Eingehender Alarm für 1234567A (wird übernommen).",
                    }));
}

// The key is RIC plus function. It counts as listed when it occurs anywhere in the list text and
// is longer than five characters. For example, "1234" + "5" gives "12345", which has five
// characters and is ignored even though the list is exactly "12345".
TEST_F(Reader, AddressKeyIsListedWhenItOccursInTheListAndIsLongerThanFive) {
  struct Case {
    const char* riclist;
    const char* ric;
    const char* function;
    bool taken;
  };
  const Case cases[] = {
      {"1234567A", "1234567", "A", true},
      {"91234567A", "1234567", "A", true},  // inside a longer entry
      {"x;1234567A;y", "1234567", "A", true},
      {"12345A", "12345", "A", true},  // six characters
      {"12345", "12345", "", false},   // five characters never match
      {"12345", "1234", "5", false},
      {"7654321A", "1234567", "A", false},
      {"1234567a", "1234567", "A", false},  // case counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.riclist) + " / " + c.ric + c.function);
    events.clear();
    texts.clear();
    riclist = c.riclist;
    Feed("POC\t" + std::string(c.ric) + "\t" + c.function + "\tTEXT\r\n");
    const std::string key = std::string(c.ric) + c.function;
    EXPECT_EQ(texts, c.taken ? Events{"TEXT"} : Events{});
    EXPECT_EQ(events.back(), c.taken ? "5 Eingehender Alarm für " + key + " (wird übernommen)."
                                     : "5 Eingehender Alarm für " + key + " - wird ignoriert.");
  }
}

// Only lines starting with upper-case "POC" and a tab read the list. "POCSAG512" and "poc" do not,
// and a single read event with two standard lines reads it twice.
TEST_F(Reader, OnlyPocLinesReadTheListAndEachReadsItAnew) {
  Feed("POCSAG512\t1234567\tA\tTEXT\r\npoc\t1234567\tA\tTEXT\r\n");
  EXPECT_EQ(ricReads, 0);
  EXPECT_TRUE(texts.empty());
  EXPECT_EQ(events.back(), "5 Eingehende Meldung: poc\t1234567\tA\tTEXT");

  Feed(DecoderLine("EINS") + DecoderLine("ZWEI"));
  EXPECT_EQ(ricReads, 2);
}

// The failed list read at the EINS line ends the whole read event. The INFO line after it is never
// logged, and the partial "ZW" is dropped. On the next feed, "EI" therefore stands as a line of
// its own, and DREI is taken.
TEST_F(Reader, AnUnreadableListEndsTheReadEventSilentlyAtTheFirstPocLine) {
  riclist.reset();
  Feed("INFO\tvorher\r\n" + DecoderLine("EINS") + "INFO\tnachher\r\n" + "POC\t1234567\tA\tZW");
  EXPECT_EQ(events, (Events{
                        "5 sbuffer: INFO\tvorher\r\nPOC\t1234567\tA\tEINS\r\nINFO\tnachher\r\n"
                        "POC\t1234567\tA\tZW",
                        "5 Eingehende Meldung: INFO\tvorher",
                        "5 Eingehende Meldung: POC\t1234567\tA\tEINS",
                    }));
  EXPECT_EQ(reader.Pending(), 0u);  // the unfinished line went with the rest

  riclist = "1234567A";
  Feed("EI\r\n" + DecoderLine("DREI"));
  EXPECT_EQ(texts, Events{"DREI"});
}

// There are eleven events: one "sbuffer", three for EINS, one each for the empty line and the
// three short lines, and three for ZWEI. Index 4 is the empty line.
TEST_F(Reader, AShortLineSkipsOnlyItself) {
  Feed(DecoderLine("EINS") + "\r\n" + "POC\t1234567\tA\r\n" + "POC\t1234567\r\n" + "POC\r\n" +
       DecoderLine("ZWEI"));
  EXPECT_EQ(texts, (Events{"EINS", "ZWEI"}));
  // Every line is shown; the short ones hand on nothing and say nothing more.
  ASSERT_EQ(events.size(), 11u);
  EXPECT_EQ(events[5], "5 Eingehende Meldung: POC\t1234567\tA");
  EXPECT_EQ(events[6], "5 Eingehende Meldung: POC\t1234567");
  EXPECT_EQ(events[7], "5 Eingehende Meldung: POC");
  EXPECT_EQ(events[8], "5 Eingehende Meldung: POC\t1234567\tA\tZWEI");

  texts.clear();
  // A Lardis History line with fewer than eight fields is skipped as well.
  Feed("History:1,a,b,c,d,e,f,EINS\nHistory:1,a,b\nHistory:1,a,b,c,d,e,f,ZWEI\n",
       TPocsagFormat::Lardis);
  EXPECT_EQ(texts, (Events{"EINS", "ZWEI"}));
}

// Every cut from 0 to the full length is tried, including empty read events at both ends. The
// middle lines hand on nothing.
TEST_F(Reader, AMessageCutAnywhereIntoTwoReadEventsIsHandledOnce) {
  struct Format {
    TPocsagFormat format;
    std::string bytes;
  };
  const Format formats[] = {
      {TPocsagFormat::Standard, DecoderLine("EINS") + "INFO\tx\r\n" + DecoderLine("ZWEI")},
      {TPocsagFormat::Lardis,
       "History:1,a,b,c,d,e,f,EINS\nHistory:0,x\nHistory:1,a,b,c,d,e,f,ZWEI\r\n"},
  };
  for (const Format& f : formats) {
    for (std::size_t cut = 0; cut <= f.bytes.size(); ++cut) {
      SCOPED_TRACE(cut);
      texts.clear();
      Feed(f.bytes.substr(0, cut), f.format);
      Feed(f.bytes.substr(cut), f.format);
      const Events expected =
          f.format == TPocsagFormat::Lardis ? Events{"EINS", "ZWEI\r"} : Events{"EINS", "ZWEI"};
      EXPECT_EQ(texts, expected);
      EXPECT_EQ(reader.Pending(), 0u);
    }
  }
}

TEST_F(Reader, AnUnfinishedLineWaitsForTheSameConnectionOnly) {
  Feed(DecoderLine("EINS") + DecoderLine("ZWEI") + "POC\t1234567\tA\tDR");
  EXPECT_EQ(texts, (Events{"EINS", "ZWEI"}));
  EXPECT_EQ(reader.Pending(), std::string("POC\t1234567\tA\tDR").size());

  // `Reset` drops the pending bytes, so "EI" arrives as a line of its own that hands on nothing.
  reader.Reset();  // a new connection
  Feed("EI\r\n");
  EXPECT_EQ(texts, (Events{"EINS", "ZWEI"}));
  EXPECT_EQ(events.back(), "5 Eingehende Meldung: EI");

  // A read event in another format does not continue it either.
  Feed("POC\t1234567\tA\tVI", TPocsagFormat::Standard);
  // The pending Standard line is not continued in Lardis format. "ER" becomes a line of its own,
  // and only FUENF is handed on.
  Feed("ER\nHistory:1,a,b,c,d,e,f,FUENF\n", TPocsagFormat::Lardis);
  EXPECT_EQ(texts, (Events{"EINS", "ZWEI", "FUENF"}));
}

TEST_F(Reader, AnUnfinishedLineBeyond64KiBIsDroppedUpToItsEnd) {
  const std::string start = "POC\t1234567\tA\t";
  // This fills the pending line to exactly `kMaxPending`, which is still allowed.
  Feed(start + std::string(TPocsagReader::kMaxPending - start.size(), 'X'));
  EXPECT_EQ(reader.Pending(), TPocsagReader::kMaxPending);  // the bound itself is kept

  events.clear();
  // One byte beyond the bound drops the line and logs one level-3 report.
  Feed("Y");
  EXPECT_EQ(events, (Events{"5 sbuffer: Y",
                            "3 Meldung des POCSAG-Auswerters ohne Zeilenende nach 64 KiB "
                            "verworfen."}));
  EXPECT_LE(reader.Pending(), 1u);
  // Further bytes of the same line produce no new report.
  Feed(std::string(100000, 'Z'));  // still the same line: no second report
  EXPECT_EQ(events.back(), "5 sbuffer: " + std::string(100000, 'Z'));

  // The end of the dropped line is not taken for a line of its own; the next line counts again.
  Feed("\r\n" + DecoderLine("EINS"));
  EXPECT_EQ(texts, Events{"EINS"});
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.back(), "5 Eingehender Alarm für 1234567A (wird übernommen).");
  EXPECT_EQ(events[events.size() - 3], "5 Eingehende Meldung: POC\t1234567\tA\tEINS");
}

// Dical hands on each whole read event with its CR LF pairs removed, while a lone LF or CR stays.
// The list is never read. With both flags true, Dical is chosen; with only the second true,
// Lardis.
TEST_F(Reader, DicalHandsOnEachReadEventWithoutItsLineEnds) {
  Feed("AB\r\nCD\r\n", TPocsagFormat::Dical);
  Feed("EF\nG\r", TPocsagFormat::Dical);
  EXPECT_EQ(texts, (Events{"ABCD", "EF\nG\r"}));
  EXPECT_EQ(events[0], "5 sbuffer: AB\r\nCD\r\n");
  EXPECT_EQ(ricReads, 0);
  EXPECT_EQ(PocsagFormat(true, true), TPocsagFormat::Dical);
  EXPECT_EQ(PocsagFormat(false, true), TPocsagFormat::Lardis);
  EXPECT_EQ(PocsagFormat(false, false), TPocsagFormat::Standard);
}

// The read event is logged twice, and each line is logged twice. History:0 lines are only logged.
// In a History:1 line, the quoted "f,g" counts as one field, and the eighth field runs to the end
// of the line, commas included.
TEST_F(Reader, LardisHandsOnTheEighthFieldOfHistoryLines) {
  Feed("History:0,a,b,c,d,e,f,ALT\nHistory:1,a,b,c,d,e,\"f,g\",B3 Wohnhaus, Hauptstr. 1\n",
       TPocsagFormat::Lardis);
  EXPECT_EQ(events,
            (Events{
                "5 sbuffer: History:0,a,b,c,d,e,f,ALT\nHistory:1,a,b,c,d,e,\"f,g\",B3 "
                "Wohnhaus, Hauptstr. 1\n",
                "5 Lardis: History:0,a,b,c,d,e,f,ALT\nHistory:1,a,b,c,d,e,\"f,g\",B3 "
                "Wohnhaus, Hauptstr. 1\n",
                "5 stelegramm: History:0,a,b,c,d,e,f,ALT",
                "5 Eingehende Meldung: History:0,a,b,c,d,e,f,ALT",
                "5 stelegramm: History:1,a,b,c,d,e,\"f,g\",B3 Wohnhaus, Hauptstr. 1",
                "5 Eingehende Meldung: History:1,a,b,c,d,e,\"f,g\",B3 Wohnhaus, Hauptstr. 1",
                "5 Verarbeite: B3 Wohnhaus",
                "=> B3 Wohnhaus",
            }));
}

// The bytes are converted before anything is logged, so the "sbuffer" line already shows the
// converted text.
TEST_F(Reader, BytesAreReadAsWindows1252) {
  Feed(
      "POC\t1234567\tA\tBrand Stra\xdf"
      "e \x80 \xe4\r\n");
  EXPECT_EQ(texts, Events{"Brand Straße € ä"});
  EXPECT_EQ(events[0], "5 sbuffer: POC\t1234567\tA\tBrand Straße € ä\r\n");
}

}  // namespace
}  // namespace hw
