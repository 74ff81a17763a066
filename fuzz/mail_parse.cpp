// Fuzzes the reading of mails. Any bytes give either a refusal or a mail whose texts (sender, file
// names, bodies) are well-formed UTF-8 with CR LF as their only line end; and a mail reads the
// same whether its lines end in LF or in CR LF (mailboxes deliver CR LF, files often hold LF),
// except for the bytes of attachments sent unencoded.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/Check.h"
#include "fuzz/Utf8Check.h"
#include "intake/MailParser.h"

namespace {

using hw::fuzz::Check;

std::optional<hw::TMail> TryParse(std::string_view raw) {
  try {
    return hw::ParseMail(raw);
  } catch (const hw::TMailParseError&) {
    return std::nullopt;
  }
}

// True when every CR is followed by LF and every LF preceded by CR.
bool OnlyCrLf(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  }
  return true;
}

void CheckTexts(const hw::TMail& mail) {
  Check(hw::fuzz::IsWellFormedUtf8(mail.sender));
  Check(hw::fuzz::IsWellFormedUtf8(mail.body) && OnlyCrLf(mail.body));
  for (const hw::TMailPart& part : mail.parts) {
    Check(hw::fuzz::IsWellFormedUtf8(part.fileName));
    Check(hw::fuzz::IsWellFormedUtf8(part.text) && OnlyCrLf(part.text));
    Check(part.isText || part.text.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  // Only LF line ends, as the input's CR LF and lone LF become.
  std::string lf;
  for (std::size_t i = 0; i < raw.size(); ++i)
    if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) lf += raw[i];
  if (lf.find('\r') != std::string::npos) return 0;  // a lone CR: no line end of either form
  std::string crlf;
  for (const char c : lf) c == '\n' ? crlf += "\r\n" : crlf += c;

  const std::optional<hw::TMail> a = TryParse(lf);
  const std::optional<hw::TMail> b = TryParse(crlf);
  if (a) CheckTexts(*a);
  if (b) CheckTexts(*b);
  Check(a.has_value() == b.has_value());
  if (!a) return 0;
  Check(a->sender == b->sender && a->body == b->body && a->parts.size() == b->parts.size());
  for (std::size_t i = 0; i < a->parts.size(); ++i) {
    const hw::TMailPart& pa = a->parts[i];
    const hw::TMailPart& pb = b->parts[i];
    Check(pa.isText == pb.isText && pa.contentType == pb.contentType &&
          pa.fileName == pb.fileName && pa.text == pb.text);
  }
  return 0;
}
