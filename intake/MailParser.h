// Reads one mail from its raw bytes (as a mailbox delivers it) into what the mail intake works
// with: the sender, the leaf parts in order and the body of a single-part text mail. Pure: no
// I/O, no log; GMime does the MIME work.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hw {

// One leaf of the MIME tree. Containers (multipart/...) carry no content of their own and are
// not listed, so the parts of a mail are numbered 0, 1, 2, ... over its leaves in document order;
// these are the numbers of the "Part n:" log lines. A forwarded mail (message/rfc822) is one
// leaf, an attachment, with the mail's bytes as its content.
struct TMailPart {
  // A text body: content type text/..., neither marked as an attachment nor named. Everything
  // else is an attachment.
  bool isText = false;
  std::string contentType;  // "type/subtype" in lower case
  std::string fileName;     // as the mail names it (UTF-8); empty for text bodies
  // Text bodies: decoded from the transfer encoding and the charset to UTF-8 (see ParseMail),
  // every line ended by CR LF.
  std::string text;
  std::string content;  // attachments: the bytes after the transfer decoding
};

struct TMail {
  std::string sender;  // the address of the first mailbox in From, empty when there is none
  std::vector<TMailPart> parts;  // the leaves of a multipart mail; empty for a single-part mail
  // The text of a single-part mail whose one part is a text body (as TMailPart::text); a
  // single-part mail with anything else has that one part as its only attachment instead.
  std::string body;
};

// A mail that cannot be read safely; the text says why (German, for the log).
class TMailParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses `raw` (CR LF or LF line ends). A text body's charset parameter names its encoding; a
// body without a usable charset, or whose bytes are not valid in it, is read as UTF-8 when it is
// valid UTF-8 and as Windows-1252 otherwise, so every text is valid UTF-8.
// Throws TMailParseError when GMime builds no message, or reports that parts of the input may be
// lost (a multipart without boundary or without any part, a header it could not read, nesting
// deeper than it follows, a part without headers or content).
TMail ParseMail(std::string_view raw);

}  // namespace hw
