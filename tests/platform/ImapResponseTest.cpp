// The readers of IMAP response lines, on what Dovecot sends and on the untagged news, odd case
// and malformed numbers a server may mix in.
#include "platform/ImapResponse.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hw {
namespace {

TEST(ImapResponse, SelectGivesTheCountAndTheUidValidity) {
  const TImapSelected dovecot = ParseSelect(
      "* FLAGS (\\Answered \\Flagged \\Deleted \\Seen \\Draft)\r\n"
      "* OK [PERMANENTFLAGS (\\Answered \\Flagged \\Deleted \\Seen \\Draft \\*)] Flags "
      "permitted.\r\n"
      "* 3 EXISTS\r\n* 3 RECENT\r\n* OK [UNSEEN 1] First unseen.\r\n"
      "* OK [UIDVALIDITY 1797529457] UIDs valid\r\n* OK [UIDNEXT 4] Predicted next UID\r\n");
  EXPECT_EQ(dovecot.exists, 3u);
  EXPECT_EQ(dovecot.uidValidity, 1797529457u);

  // Keywords are matched without regard to case, and a bare LF ends a line just as CRLF does.
  const TImapSelected lower = ParseSelect("* 0 exists\n* ok [uidvalidity 7] x\n");
  EXPECT_EQ(lower.exists, 0u);
  EXPECT_EQ(lower.uidValidity, 7u);

  // Numbers that are none, or too large for a UIDVALIDITY, count as missing.
  const TImapSelected odd = ParseSelect("* x EXISTS\r\n* OK [UIDVALIDITY 4294967296] x\r\n");
  EXPECT_EQ(odd.exists, 0u);
  EXPECT_EQ(odd.uidValidity, std::nullopt);
}

TEST(ImapResponse, SearchGivesTheUidsAscendingOnce) {
  // SEARCH lines are collected from the whole response, lower case included, then merged, sorted
  // ascending and made unique: 3 1 2 and 2 7 give 1 2 3 7. Other untagged lines such as EXISTS add
  // nothing.
  EXPECT_EQ(ParseSearch("* SEARCH 3 1 2\r\n* 4 EXISTS\r\n* search 2 7\r\n"),
            (std::vector<std::uint32_t>{1, 2, 3, 7}));
  // A SEARCH line with no numbers gives an empty list, not an error.
  EXPECT_EQ(ParseSearch("* SEARCH\r\n"), std::vector<std::uint32_t>{});
  // Numbers stop at the first item that is not a number, so the MODSEQ group adds nothing. A FETCH
  // that carries a UID is not a search result.
  EXPECT_EQ(ParseSearch("* SEARCH 2 (MODSEQ 917)\r\n* 5 FETCH (UID 5)\r\n"),
            std::vector<std::uint32_t>{2});
}

TEST(ImapResponse, SizesAreTakenByUidInAnyOrderOfTheItems) {
  const std::map<std::uint32_t, std::size_t> sizes = ParseSizes(
      "* 1 FETCH (UID 7 RFC822.SIZE 1234)\r\n* 2 FETCH (RFC822.SIZE 58 UID 9)\r\n"
      "* 3 FETCH (FLAGS (\\Seen) UID 10)\r\n* 4 EXPUNGE\r\n* 5 FETCH (UID x RFC822.SIZE 1)\r\n");
  EXPECT_EQ(sizes, (std::map<std::uint32_t, std::size_t>{{7, 1234}, {9, 58}}));
}

TEST(ImapResponse, AnAlertIsTheResponseCodeOfAStatusLine) {
  struct Case {
    const char* line;
    std::optional<std::string> text;
  };
  // An alert needs an untagged or tagged status word (OK, NO, BYE or PREAUTH, in any case)
  // followed directly by [ALERT] as its response code. The rest of the line is returned without
  // its line ending, and it may be empty, which differs from nullopt. [ALERT] after another code,
  // a continuation line starting with +, a line without a tag and an empty string all give
  // nullopt.
  const Case cases[] = {
      {"* OK [ALERT] Wartung heute um 22 Uhr\r\n", "Wartung heute um 22 Uhr"},
      {"A002 NO [ALERT] Konto gesperrt\r\n", "Konto gesperrt"},
      {"* BYE [ALERT] Server wird neu gestartet", "Server wird neu gestartet"},
      {"* PREAUTH [ALERT] angemeldet\n", "angemeldet"},
      {"* ok [alert] klein geschrieben\r\n", "klein geschrieben"},
      {"* OK [ALERT]\r\n", ""},
      {"* OK [CAPABILITY IMAP4rev1] [ALERT] kein Antwortcode\r\n", std::nullopt},
      {"* OK Still here\r\n", std::nullopt},
      {"* 3 EXISTS\r\n", std::nullopt},
      {"+ [ALERT] Fortsetzung\r\n", std::nullopt},
      {"[ALERT] ohne Kennung\r\n", std::nullopt},
      {"", std::nullopt},
  };
  // Every case goes through one EXPECT, so SCOPED_TRACE names the input in a failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(AlertText(c.line), c.text);
  }
}

TEST(ImapResponse, TheRefusalIsTheLastTaggedNoOrBadOrABye) {
  struct Case {
    const char* lines;
    const char* refusal;
  };
  // The refusal is the last tagged NO or BAD line, or an untagged BYE, without its CRLF. Only the
  // last tagged line counts, so a NO followed by a tagged OK gives an empty string, as does a
  // response with no refusal at all.
  const Case cases[] = {
      {"* 1 EXISTS\r\nA003 NO [TRYCREATE] Mailbox doesn't exist.\r\n",
       "A003 NO [TRYCREATE] Mailbox doesn't exist."},
      {"* BYE Server shutting down.\r\n", "* BYE Server shutting down."},
      {"A001 OK fertig\r\nA002 BAD Error in IMAP command\r\n", "A002 BAD Error in IMAP command"},
      {"A002 NO abgelehnt\r\nA003 OK fertig\r\n", ""},
      {"* 1 EXISTS\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    EXPECT_EQ(Refusal(c.lines), c.refusal);
  }
}

}  // namespace
}  // namespace hw
