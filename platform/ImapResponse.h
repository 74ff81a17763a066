// Readers of the IMAP server's response lines, as libcurl hands them over: the untagged lines of a
// command as its body, and every line of a request (greeting, login, tagged replies) as header
// data. Pure functions over text; lines end in CR LF or LF, and lines a reader does not look for
// are skipped, since a server may send untagged news (EXISTS, EXPUNGE, ...) with any reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hw {

// What SELECT tells of a mailbox.
struct TImapSelected {
  std::size_t exists = 0;  // "* n EXISTS"; 0 when the server names none
  // "* OK [UIDVALIDITY v]": UIDs of the mailbox keep their meaning only while it stays the same.
  // None when the server names none.
  std::optional<std::uint32_t> uidValidity;
};
TImapSelected ParseSelect(std::string_view lines);

// The UIDs of "* SEARCH ..." lines, ascending and without repeats.
std::vector<std::uint32_t> ParseSearch(std::string_view lines);

// UID to size in bytes from "* n FETCH (... UID u ... RFC822.SIZE s ...)" lines; a line that
// lacks either item is skipped.
std::map<std::uint32_t, std::size_t> ParseSizes(std::string_view lines);

// The text of an [ALERT] response code in a status line ("* OK [ALERT] text", "tag NO [ALERT]
// text", also BAD, BYE and PREAUTH; keywords in any case), or none for any other line. The text
// is what follows the code, without the line end.
std::optional<std::string> AlertText(std::string_view line);

// The server's last refusal among `lines`: a tagged NO or BAD, or an untagged BYE; the empty text
// when there is none.
std::string Refusal(std::string_view lines);

}  // namespace hw
