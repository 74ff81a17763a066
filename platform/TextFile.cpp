// Text files and encodings: byte-order-mark detection, UTF-8 / UTF-16 / Windows-1252 decoding,
// line splitting and the Windows-1252 files the system writes. The Windows-1252 code table is
// taken from iconv once; the per-character work is then plain table lookups.
#include "platform/TextFile.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <stdexcept>

#include "platform/Fd.h"
#include "platform/RegularFile.h"
#include "platform/Text.h"

namespace hw {
namespace {

constexpr char32_t kReplacementChar = 0xFFFD;

// Windows-1252 byte -> Unicode code point. The five bytes the code page leaves unassigned map to
// the C1 control of the same value, so that every byte sequence survives a round trip.
const std::array<char32_t, 256>& AnsiTable() {
  static const std::array<char32_t, 256> table = [] {
    std::array<char32_t, 256> t{};
    for (int b = 0; b < 256; ++b) t[b] = static_cast<char32_t>(b);
    iconv_t cd = iconv_open("UTF-32LE", "WINDOWS-1252");
    if (cd == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error("iconv kennt die Codepage WINDOWS-1252 nicht");
    for (int b = 0x80; b < 0x100; ++b) {
      char in = static_cast<char>(b);
      unsigned char out[4] = {};
      char* inp = &in;
      char* outp = reinterpret_cast<char*>(out);
      size_t inleft = 1, outleft = sizeof out;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &inp, &inleft, &outp, &outleft) != static_cast<size_t>(-1) && outleft == 0)
        t[b] = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<char32_t>(out[3]) << 24);
    }
    iconv_close(cd);
    return t;
  }();
  return table;
}

// Unicode code point -> Windows-1252 byte, or -1 when the code page lacks the character.
int AnsiByteOf(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  const auto& t = AnsiTable();
  if (cp >= 0xA0 && cp <= 0xFF && t[cp] == cp) return static_cast<int>(cp);
  for (int b = 0x80; b < 0xA0; ++b)
    if (t[b] == cp) return b;
  return -1;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one well-formed UTF-8 sequence at s[i] (no overlong forms, no surrogates, at most
// U+10FFFF). Returns its length, or 0 when the bytes there are not such a sequence.
size_t DecodeUtf8At(std::string_view s, size_t i, char32_t& cp) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  size_t len;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, min = 0x80, cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, min = 0x800, cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, min = 0x10000, cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (s.size() - i < len) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

std::string ValidUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    char32_t cp;
    const size_t len = DecodeUtf8At(bytes, i, cp);
    if (len == 0) {
      AppendUtf8(out, kReplacementChar);
      ++i;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::string DecodeUtf16(std::string_view bytes, bool bigEndian) {
  const auto unit = [&](size_t i) -> char32_t {
    const auto lo = static_cast<unsigned char>(bytes[i + (bigEndian ? 1 : 0)]);
    const auto hi = static_cast<unsigned char>(bytes[i + (bigEndian ? 0 : 1)]);
    return static_cast<char32_t>(hi << 8 | lo);
  };
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacementChar : u);
  }
  if (i < bytes.size()) AppendUtf8(out, kReplacementChar);  // odd trailing byte
  return out;
}

// The value of `encoding` in the XML declaration at the very start of `bytes`, or "" when there
// is no declaration or it names none. Only a name of the form XML allows is taken.
std::string XmlDeclaredEncoding(std::string_view bytes) {
  if (!bytes.starts_with("<?xml")) return {};
  const std::string_view decl = bytes.substr(0, bytes.find("?>"));
  size_t i = decl.find("encoding");
  if (i == std::string_view::npos) return {};
  i += 8;
  const auto skipBlanks = [&] {
    while (i < decl.size() &&
           (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n'))
      ++i;
  };
  skipBlanks();
  if (i >= decl.size() || decl[i] != '=') return {};
  ++i;
  skipBlanks();
  if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return {};
  const char quote = decl[i++];
  const size_t end = decl.find(quote, i);
  if (end == std::string_view::npos) return {};
  const std::string_view name = decl.substr(i, end - i);
  const auto allowed = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
  };
  if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0])) ||
      !std::all_of(name.begin(), name.end(), allowed))
    return {};
  return std::string(name);
}

// `bytes` in `encoding` to UTF-8 through iconv. False when iconv does not know the encoding or
// the bytes are not valid in it.
bool ConvertToUtf8(const std::string& encoding, std::string_view bytes, std::string& out) {
  iconv_t cd = iconv_open("UTF-8", encoding.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.assign(bytes.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());  // iconv's signature; it does not write there
  size_t inLeft = bytes.size();
  size_t done = 0;
  bool ok = true;
  for (;;) {
    char* outp = out.data() + done;
    size_t outLeft = out.size() - done;
    // Once the input is used up, one call without input ends a stateful encoding's shift state.
    const bool flush = inLeft == 0;
    const size_t rc = flush ? iconv(cd, nullptr, nullptr, &outp, &outLeft)
                            : iconv(cd, &in, &inLeft, &outp, &outLeft);
    done = out.size() - outLeft;
    if (rc != static_cast<size_t>(-1)) {
      if (flush) break;
      continue;
    }
    if (errno != E2BIG) {
      ok = false;
      break;
    }
    out.resize(out.size() * 2);
  }
  static_cast<void>(iconv_close(cd));  // fails only for an invalid descriptor
  out.resize(done);
  return ok;
}

[[noreturn]] void ThrowFileError(const char* what, const std::filesystem::path& path, int err) {
  throw std::runtime_error(std::string(what) + " " + path.string() + ": " + std::strerror(err));
}

// Creates a file beside `path` under a fresh random name (exclusively, so nothing that lies there
// already is followed or reused), open for writing; `mode` is reduced by the umask. `name`
// receives its name.
TFd CreateFileBeside(const std::filesystem::path& path, mode_t mode, std::string& name) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(random()));
    name = path.string() + suffix;
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return TFd(fd);
    if (errno != EEXIST) ThrowFileError("Datei kann nicht geschrieben werden:", path, errno);
  }
  ThrowFileError("Datei kann nicht geschrieben werden:", path, EEXIST);
}

// Returns 0, or the errno of the write that failed.
int WriteAll(int fd, std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// Gives the file open at `fd` the owner, group and mode of `old`. A process that may not give a
// file away (EPERM) keeps it as its own and drops the group and other bits instead, so the new
// file is never open to more accounts than the old one was. Returns 0 or an errno.
int KeepOwnerAndMode(int fd, const struct stat& old) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return errno;
  mode_t mode = old.st_mode & 07777;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      ::fchown(fd, old.st_uid, old.st_gid) != 0) {
    if (errno != EPERM) return errno;
    mode &= S_IRWXU;
  }
  return ::fchmod(fd, mode) == 0 ? 0 : errno;
}

// fsync of the folder that holds `path`. Returns 0 or an errno.
int SyncFolderOf(const std::filesystem::path& path) {
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  const TFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() < 0) return errno;
  return ::fsync(dir.Get()) == 0 ? 0 : errno;
}

// The closest ASCII form of a character that Windows-1252 lacks: the base letter of the
// diacritic letters of Latin Extended-A and of the Romanian comma-below letters, ASCII for other
// dashes, quotes, spaces and full-width forms, nothing for zero-width characters and combining
// marks (so a decomposed letter keeps its base letter). nullopt for anything else.
std::optional<std::string_view> AsciiFormOf(char32_t cp) {
  // U+0100 to U+017F, one letter each ("?" where two are needed, see kForms); the letters
  // Windows-1252 has (OE, S, Y, Z with caron or diaeresis) never get here.
  static constexpr std::string_view kLatinExtendedA =
      "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi??JjKkkLlLlLlL"
      "lLlNnNnNn?NnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
  static constexpr std::string_view kAscii =
      "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
      "abcdefghijklmnopqrstuvwxyz{|}~";
  static constexpr struct {
    char32_t first, last;
    std::string_view ascii;
  } kForms[] = {
      {0x0132, 0x0132, "IJ"}, {0x0133, 0x0133, "ij"}, {0x0149, 0x0149, "'n"}, {0x0218, 0x0218, "S"},
      {0x0219, 0x0219, "s"},  {0x021A, 0x021A, "T"},  {0x021B, 0x021B, "t"},  {0x0300, 0x036F, ""},
      {0x1E9E, 0x1E9E, "SS"}, {0x2000, 0x200A, " "},  {0x200B, 0x200D, ""},   {0x2010, 0x2012, "-"},
      {0x2015, 0x2015, "-"},  {0x201B, 0x201B, "'"},  {0x201F, 0x201F, "\""}, {0x202F, 0x202F, " "},
      {0x2032, 0x2032, "'"},  {0x2033, 0x2033, "\""}, {0x2043, 0x2043, "-"},  {0x2044, 0x2044, "/"},
      {0x205F, 0x205F, " "},  {0x2060, 0x2060, ""},   {0x2212, 0x2212, "-"},  {0x2215, 0x2215, "/"},
      {0x3000, 0x3000, " "},  {0xFEFF, 0xFEFF, ""},
  };
  for (const auto& form : kForms) {
    if (cp >= form.first && cp <= form.last) return form.ascii;
  }
  if (cp >= 0x0100 && cp <= 0x017F) return kLatinExtendedA.substr(cp - 0x0100, 1);
  if (cp >= 0xFF01 && cp <= 0xFF5E) return kAscii.substr(cp - 0xFF01, 1);  // full-width forms
  return std::nullopt;
}

}  // namespace

std::string DecodeTextBytes(std::string_view bytes) {
  switch (DetectTextEncoding(bytes)) {
    case TextEncoding::Utf8Bom:
      return ValidUtf8(bytes.substr(3));
    case TextEncoding::Utf16LE:
      return DecodeUtf16(bytes.substr(2), false);
    case TextEncoding::Utf16BE:
      return DecodeUtf16(bytes.substr(2), true);
    case TextEncoding::Ansi:
      break;
  }
  return AnsiToUtf8(bytes);
}

std::string DecodeUtf8OrAnsi(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    char32_t cp;
    const size_t len = DecodeUtf8At(bytes, i, cp);
    if (len == 0) return AnsiToUtf8(bytes);
    i += len;
  }
  return std::string(bytes);
}

std::string DecodeXmlBytes(std::string_view bytes) {
  if (DetectTextEncoding(bytes) != TextEncoding::Ansi) return DecodeTextBytes(bytes);
  // UTF-16 without a mark shows in the first two characters, "<?".
  if (bytes.starts_with(std::string_view("<\0?\0", 4))) return DecodeUtf16(bytes, false);
  if (bytes.starts_with(std::string_view("\0<\0?", 4))) return DecodeUtf16(bytes, true);
  const std::string encoding = XmlDeclaredEncoding(bytes);
  std::string text;
  if (!encoding.empty() && !SameText(encoding, "UTF-8") && ConvertToUtf8(encoding, bytes, text)) {
    return text;
  }
  return DecodeUtf8OrAnsi(bytes);
}

TextEncoding DetectTextEncoding(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return TextEncoding::Utf8Bom;
  if (bytes.starts_with("\xFF\xFE")) return TextEncoding::Utf16LE;
  if (bytes.starts_with("\xFE\xFF")) return TextEncoding::Utf16BE;
  return TextEncoding::Ansi;
}

std::string EncodeText(std::string_view text, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Ansi:
      return Utf8ToAnsi(text);
    case TextEncoding::Utf8Bom:
      return "\xEF\xBB\xBF" + ValidUtf8(text);
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
      break;
  }
  const bool be = encoding == TextEncoding::Utf16BE;
  std::string out = be ? "\xFE\xFF" : "\xFF\xFE";
  const auto put = [&](char32_t u) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += be ? hi : lo;
    out += be ? lo : hi;
  };
  for (size_t i = 0; i < text.size();) {
    char32_t cp;
    const size_t len = DecodeUtf8At(text, i, cp);
    if (len == 0) cp = kReplacementChar;
    i += len == 0 ? 1 : len;
    if (cp >= 0x10000) {
      put(0xD800 + ((cp - 0x10000) >> 10));
      put(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

std::string ReadFileBytes(const std::filesystem::path& path) {
  const TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) ThrowFileError("Datei kann nicht gelesen werden:", path, errno);
  std::string bytes;
  if (const int err = ReadUpTo(fd.Get(), bytes.max_size(), bytes); err != 0)
    ThrowFileError("Datei kann nicht gelesen werden:", path, err);
  return bytes;
}

std::string ReadTextFile(const std::filesystem::path& path) {
  return DecodeTextBytes(ReadFileBytes(path));
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::vector<std::string> ReadTextLines(const std::filesystem::path& path) {
  return SplitLines(ReadTextFile(path));
}

std::string Utf8ToAnsi(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp;
    const size_t len = DecodeUtf8At(utf8, i, cp);
    const int b = len == 0 ? -1 : AnsiByteOf(cp);
    out += b < 0 ? '?' : static_cast<char>(b);
    i += len == 0 ? 1 : len;
  }
  return out;
}

std::string AnsiToUtf8(std::string_view ansi) {
  const auto& t = AnsiTable();
  std::string out;
  out.reserve(ansi.size() + ansi.size() / 8);
  for (const char c : ansi) AppendUtf8(out, t[static_cast<unsigned char>(c)]);
  return out;
}

std::string AnsiBytesAsUtf8(std::string_view utf8) {
  // Each character becomes its Windows-1252 byte (byte >= 0). A character the code page lacks
  // cannot stem from misread UTF-8 and is kept as it is (byte < 0, `keep` holds it).
  struct Unit {
    int byte;
    std::string_view keep;
  };
  std::vector<Unit> units;
  units.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp;
    const size_t len = DecodeUtf8At(utf8, i, cp);
    if (len == 0) {
      units.push_back({-1, "\xEF\xBF\xBD"});  // a malformed input byte: U+FFFD
      ++i;
      continue;
    }
    const int b = AnsiByteOf(cp);
    units.push_back({b, b < 0 ? utf8.substr(i, len) : std::string_view{}});
    i += len;
  }
  // Read runs of bytes as UTF-8; a byte that does not start a well-formed sequence stays the
  // Windows-1252 character it was.
  const auto& t = AnsiTable();
  std::string out;
  out.reserve(utf8.size());
  for (size_t k = 0; k < units.size();) {
    if (units[k].byte < 0) {
      out.append(units[k].keep);
      ++k;
      continue;
    }
    char seq[4];
    size_t n = 0;
    while (n < 4 && k + n < units.size() && units[k + n].byte >= 0)
      seq[n] = static_cast<char>(units[k + n].byte), ++n;
    char32_t cp;
    const size_t len = DecodeUtf8At(std::string_view(seq, n), 0, cp);
    if (len > 0) {
      out.append(seq, len);
      k += len;
    } else {
      AppendUtf8(out, t[static_cast<unsigned char>(units[k].byte)]);
      ++k;
    }
  }
  return out;
}

std::string FoldToAnsi(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp;
    const size_t len = DecodeUtf8At(utf8, i, cp);
    if (len == 0) {
      out += '?';
      ++i;
      continue;
    }
    if (AnsiByteOf(cp) >= 0) {
      out.append(utf8.substr(i, len));
    } else {
      out.append(AsciiFormOf(cp).value_or("?"));
    }
    i += len;
  }
  return out;
}

void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
  const auto fail = [&](int err) {
    ThrowFileError("Datei kann nicht geschrieben werden:", path, err);
  };
  // Only a file that is certainly missing counts as new; otherwise its mode could be lost.
  struct stat old {};
  const bool replaces = ::stat(path.c_str(), &old) == 0;
  if (!replaces && errno != ENOENT) fail(errno);
  // A replacement stays private until it has the old file's owner and mode; a new file is
  // created with the mode the umask gives it.
  std::string temp;
  TFd fd = CreateFileBeside(path, replaces ? 0600 : 0666, temp);
  int err = WriteAll(fd.Get(), bytes);
  if (err == 0 && replaces) err = KeepOwnerAndMode(fd.Get(), old);
  if (err == 0 && ::fsync(fd.Get()) != 0) err = errno;
  if (fd.Close() != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());  // the write has failed already; a leftover cannot be helped
    fail(err);
  }
  // The rename is durable only once the folder is.
  if (const int dirErr = SyncFolderOf(path); dirErr != 0) fail(dirErr);
}

void SyncFolder(const std::filesystem::path& folder) {
  if (const int err = SyncFolderOf(folder / "."); err != 0) {
    ThrowFileError("Ordner kann nicht gesichert werden:", folder, err);
  }
}

std::string AnsiCrLfBytes(std::string_view text) {
  std::string crlf;
  crlf.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      crlf += "\r\n";
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      crlf += text[i];
    }
  }
  return Utf8ToAnsi(crlf);
}

void WriteAnsiTextFile(const std::filesystem::path& path, std::string_view text) {
  WriteFileAtomically(path, AnsiCrLfBytes(text));
}

bool WriteNewAnsiTextFile(const std::filesystem::path& path, std::string_view text) {
  const std::string bytes = AnsiCrLfBytes(text);
  TFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (fd.Get() < 0 && errno == EEXIST) return false;
  if (fd.Get() < 0) ThrowFileError("Datei kann nicht geschrieben werden:", path, errno);
  int err = WriteAll(fd.Get(), bytes);
  if (fd.Close() != 0 && err == 0) err = errno;
  if (err != 0) {
    ::unlink(path.c_str());  // the write has failed already; a leftover cannot be helped
    ThrowFileError("Datei kann nicht geschrieben werden:", path, err);
  }
  return true;
}

std::filesystem::path WriteNewFile(const std::filesystem::path& folder, std::string_view stem,
                                   std::string_view extension, std::string_view bytes) {
  const auto nameFor = [&](int n) {
    std::string name(stem);
    if (n > 0) name += "_" + std::to_string(n);
    return folder / name.append(extension);
  };
  std::string temp;
  {
    TFd fd = CreateFileBeside(nameFor(0), 0666, temp);
    int err = WriteAll(fd.Get(), bytes);
    if (err == 0 && ::fsync(fd.Get()) != 0) err = errno;
    if (fd.Close() != 0 && err == 0) err = errno;
    if (err != 0) {
      ::unlink(temp.c_str());  // the write has failed already; a leftover cannot be helped
      ThrowFileError("Datei kann nicht geschrieben werden:", nameFor(0), err);
    }
  }
  // link(2) gives the complete file its name, and fails with EEXIST instead of replacing one.
  constexpr int kMaxNames = 10000;
  for (int n = 0; n < kMaxNames; ++n) {
    const std::filesystem::path path = nameFor(n);
    if (::link(temp.c_str(), path.c_str()) == 0) {
      ::unlink(temp.c_str());  // the file has its name; a leftover second name is harmless
      if (const int err = SyncFolderOf(path); err != 0)
        ThrowFileError("Datei kann nicht geschrieben werden:", path, err);
      return path;
    }
    if (errno != EEXIST) {
      const int err = errno;
      ::unlink(temp.c_str());
      ThrowFileError("Datei kann nicht geschrieben werden:", path, err);
    }
  }
  ::unlink(temp.c_str());
  ThrowFileError("Datei kann nicht geschrieben werden:", nameFor(kMaxNames), EEXIST);
}

}  // namespace hw
