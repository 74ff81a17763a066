// The mail's MIME structure through GMime 3. GMime is set up once per process, on the first
// call of ParseMail (a function-local static, which C++ runs exactly once); it is never shut
// down, as its state lives as long as the process.
#include "intake/MailParser.h"

#include <gmime/gmime.h>

#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "platform/Text.h"
#include "platform/TextFile.h"

namespace hw {
namespace {

void EnsureGMime() {
  static const bool ready = [] {
    g_mime_init();
    return true;
  }();
  static_cast<void>(ready);
}

struct TUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using TRef = std::unique_ptr<T, TUnref>;

struct TOptionsFree {
  void operator()(GMimeParserOptions* options) const { g_mime_parser_options_free(options); }
};

// The first issue the parser reported that means parts of the input may have been skipped, as a
// reason for the log; null when there was none. (A callback from C: it must not throw.)
const char* LossReason(GMimeParserWarning code) {
  switch (code) {
    case GMIME_CRIT_INVALID_HEADER_NAME:
      return "ungültiger Kopfzeilenname";
    case GMIME_CRIT_CONFLICTING_HEADER:
    case GMIME_CRIT_CONFLICTING_PARAMETER:
      return "widersprüchliche Kopfzeilen";
    case GMIME_CRIT_MULTIPART_WITHOUT_BOUNDARY:
      return "Multipart ohne Boundary";
    case GMIME_CRIT_NESTING_OVERFLOW:
      return "zu tief verschachtelt";
    case GMIME_CRIT_PART_WITHOUT_HEADERS_OR_CONTENT:
      return "Teil ohne Kopf und Inhalt";
    default:
      return nullptr;  // the parser read past it without losing content
  }
}

void OnParserWarning(gint64, GMimeParserWarning code, const gchar*, gpointer user) {
  const char*& reason = *static_cast<const char**>(user);
  if (reason == nullptr) reason = LossReason(code);
}

// Owns a g_malloc'ed string.
std::string TakeGString(char* text) {
  if (text == nullptr) return {};
  std::string out(text);
  g_free(text);
  return out;
}

// Every line of `text` ended by CR LF. A CR at the very end is the rest of the line end before a
// boundary, which GMime leaves when that boundary is the input's last line.
std::string CrLfLines(std::string_view text) {
  if (text.ends_with('\r')) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size() + text.size() / 32 + 2);
  for (const std::string& line : SplitLines(text)) out.append(line).append("\r\n");
  return out;
}

std::string Bytes(GMimeStream* stream) {
  GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
  return std::string(reinterpret_cast<const char*>(array->data), array->len);
}

// The part's content after the transfer decoding.
std::string DecodedContent(GMimePart* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (content == nullptr) return {};
  TRef<GMimeStream> stream(g_mime_stream_mem_new());
  if (g_mime_data_wrapper_write_to_stream(content, stream.get()) < 0)
    throw TMailParseError("Inhalt eines Teils nicht lesbar");
  return Bytes(stream.get());
}

// `bytes` in `charset` as UTF-8, or none when the charset is unknown or the bytes are not valid
// in it. The conversion goes by length, so that a NUL byte ends nothing. Windows-1252 is read as
// every other text of the service reads it: its five unassigned bytes stand for the C1 controls
// instead of failing the conversion.
std::optional<std::string> Convert(const std::string& bytes, const char* charset) {
  const char* name = g_mime_charset_iconv_name(charset);
  if (SameText(name, "CP1252") || SameText(name, "WINDOWS-1252")) return AnsiToUtf8(bytes);
  gsize written = 0;
  GError* error = nullptr;
  gchar* converted = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", name,
                               nullptr, &written, &error);
  if (converted == nullptr) {
    g_clear_error(&error);
    return std::nullopt;
  }
  std::string text(converted, written);
  g_free(converted);
  return text;
}

// A text body in UTF-8: through its charset when that converts it, otherwise as
// DecodeUtf8OrAnsi reads the bytes.
std::string BodyText(GMimePart* part) {
  const std::string bytes = DecodedContent(part);
  const char* charset = g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset");
  if (charset != nullptr && GMIME_IS_TEXT_PART(part)) {
    if (const std::optional<std::string> text = Convert(bytes, charset)) return CrLfLines(*text);
  }
  return CrLfLines(DecodeUtf8OrAnsi(bytes));
}

std::string MimeType(GMimeObject* object) {
  return LowerCase(
      TakeGString(g_mime_content_type_get_mime_type(g_mime_object_get_content_type(object))));
}

TMailPart ReadLeaf(GMimeObject* object) {
  TMailPart out;
  out.contentType = MimeType(object);
  if (GMIME_IS_MESSAGE_PART(object)) {
    // A forwarded mail: its bytes as they are.
    GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
    if (inner != nullptr) {
      TRef<GMimeStream> stream(g_mime_stream_mem_new());
      if (g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, stream.get()) < 0)
        throw TMailParseError("weitergeleitete Mail nicht lesbar");
      out.content = Bytes(stream.get());
    }
    if (const char* name = g_mime_object_get_content_disposition_parameter(object, "filename"))
      out.fileName = DecodeUtf8OrAnsi(name);
    return out;
  }
  if (!GMIME_IS_PART(object)) return out;  // no other kind of leaf exists
  GMimePart* part = GMIME_PART(object);
  if (const char* name = g_mime_part_get_filename(part)) out.fileName = DecodeUtf8OrAnsi(name);
  out.isText = out.contentType.starts_with("text/") && out.fileName.empty() &&
               !g_mime_part_is_attachment(part);
  if (out.isText) {
    out.text = BodyText(part);
  } else {
    out.content = DecodedContent(part);
  }
  return out;
}

// Collects the leaves in document order; they stay owned by the message. (A callback from C:
// it must not throw, so a failed allocation is only recorded.)
struct TLeaves {
  std::vector<GMimeObject*> objects;
  bool emptyContainer = false;  // a multipart without any part: its boundary never came
  bool failed = false;

  static void Collect(GMimeObject*, GMimeObject* object, gpointer user) {
    auto* self = static_cast<TLeaves*>(user);
    if (GMIME_IS_MULTIPART(object)) {  // a container; its children follow
      if (g_mime_multipart_get_count(GMIME_MULTIPART(object)) == 0) self->emptyContainer = true;
      return;
    }
    try {
      self->objects.push_back(object);
    } catch (...) {
      self->failed = true;
    }
  }
};

std::string SenderAddress(GMimeMessage* message) {
  InternetAddressList* from = g_mime_message_get_from(message);
  if (from == nullptr) return {};
  for (int i = 0; i < internet_address_list_length(from); ++i) {
    InternetAddress* address = internet_address_list_get_address(from, i);
    if (INTERNET_ADDRESS_IS_GROUP(address)) {
      InternetAddressList* members =
          internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address));
      if (members == nullptr || internet_address_list_length(members) == 0) continue;
      address = internet_address_list_get_address(members, 0);
    }
    if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
      const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
      return addr == nullptr ? std::string() : DecodeUtf8OrAnsi(addr);
    }
  }
  return {};
}

}  // namespace

TMail ParseMail(std::string_view raw) {
  EnsureGMime();
  TRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(raw.data(), raw.size()));
  TRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  std::unique_ptr<GMimeParserOptions, TOptionsFree> options(g_mime_parser_options_new());
  const char* loss = nullptr;
  g_mime_parser_options_set_warning_callback(options.get(), &OnParserWarning, &loss);
  TRef<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), options.get()));
  if (!message) throw TMailParseError("keine Mail erkennbar");
  if (loss != nullptr) throw TMailParseError(std::string("fehlerhafte MIME-Struktur: ") + loss);

  TMail mail;
  mail.sender = SenderAddress(message.get());
  GMimeObject* top = g_mime_message_get_mime_part(message.get());
  if (top == nullptr) return mail;
  if (GMIME_IS_MULTIPART(top)) {
    TLeaves leaves;
    leaves.emptyContainer = g_mime_multipart_get_count(GMIME_MULTIPART(top)) == 0;
    g_mime_multipart_foreach(GMIME_MULTIPART(top), &TLeaves::Collect, &leaves);
    if (leaves.failed) throw std::bad_alloc();
    if (leaves.emptyContainer)
      throw TMailParseError("fehlerhafte MIME-Struktur: Multipart ohne Teile");
    for (GMimeObject* leaf : leaves.objects) mail.parts.push_back(ReadLeaf(leaf));
    return mail;
  }
  TMailPart only = ReadLeaf(top);
  if (only.isText) {
    mail.body = std::move(only.text);
  } else {
    mail.parts.push_back(std::move(only));
  }
  return mail;
}

}  // namespace hw
