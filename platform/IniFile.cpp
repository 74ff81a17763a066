// The ini file, read and written the way the private-profile functions do it: every call looks
// at the file as it is now; a write rewrites the whole file in one atomic step in its own
// encoding, keeping every line it does not change.
#include "platform/IniFile.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/Text.h"
#include "platform/TextFile.h"

namespace hw {
namespace {

constexpr size_t kMaxValueChars = 2047;

// "[name]" with optional blanks around; the name ends at the first "]".
std::optional<std::string> SectionNameOf(std::string_view line) {
  const std::string t = Trim(line);
  const size_t close = t.find(']');
  if (t.empty() || t[0] != '[' || close == std::string::npos) return std::nullopt;
  return Trim(std::string_view(t).substr(1, close - 1));
}

struct KeyValue {
  std::string key;
  std::string_view rawValue;  // everything after the first "="
};

// "key=value": a line that is neither a section nor a comment and holds an "=".
std::optional<KeyValue> KeyValueOf(std::string_view line) {
  const std::string t = TrimLeft(line);
  if (t.empty() || t[0] == ';' || t[0] == '[') return std::nullopt;
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return KeyValue{Trim(line.substr(0, eq)), line.substr(eq + 1)};
}

std::string CutToChars(std::string s, size_t maxChars) {
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;  // UTF-8 continuation
    if (++chars > maxChars) {
      s.resize(i);
      break;
    }
  }
  return s;
}

bool IsQuoted(std::string_view v) {
  return v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.front() == v.back();
}

// The stored value as a reader sees it: blanks around it removed, then one pair of enclosing
// quotes, then cut to the length limit.
std::string ValueOf(std::string_view raw) {
  std::string v = Trim(raw);
  if (IsQuoted(v)) v = v.substr(1, v.size() - 2);
  return CutToChars(std::move(v), kMaxValueChars);
}

// The text to store so that a reader gets `value` back: quoted when blanks at its ends or
// enclosing quotes would otherwise be taken away.
std::string StoredForm(std::string_view value) {
  if (Trim(value) != value || IsQuoted(value)) return "\"" + std::string(value) + "\"";
  return std::string(value);
}

// Index of the first line of the section's header, or npos.
size_t FindSection(const std::vector<std::string>& lines, std::string_view section) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto name = SectionNameOf(lines[i]);
    if (name && SameText(*name, Trim(section))) return i;
  }
  return std::string::npos;
}

// The line that holds `key` in the section starting at `header`, or npos; `end` receives the
// index after the section's last line.
size_t FindKey(const std::vector<std::string>& lines, size_t header, std::string_view key,
               size_t& end) {
  size_t found = std::string::npos;
  size_t i = header + 1;
  for (; i < lines.size() && !SectionNameOf(lines[i]); ++i) {
    const auto kv = KeyValueOf(lines[i]);
    if (found == std::string::npos && kv && SameText(kv->key, Trim(key))) found = i;
  }
  end = i;
  return found;
}

std::optional<std::string> LookupInLines(const std::vector<std::string>& lines,
                                         std::string_view section, std::string_view key) {
  const size_t header = FindSection(lines, section);
  if (header == std::string::npos) return std::nullopt;
  size_t end;
  const size_t at = FindKey(lines, header, key, end);
  if (at == std::string::npos) return std::nullopt;
  return ValueOf(KeyValueOf(lines[at])->rawValue);
}

std::optional<std::string> Lookup(const std::filesystem::path& path, std::string_view section,
                                  std::string_view key) {
  std::vector<std::string> lines;
  try {
    lines = ReadTextLines(path);
  } catch (const std::exception&) {
    return std::nullopt;  // a missing or unreadable file reads as empty
  }
  return LookupInLines(lines, section, key);
}

bool HasLineBreak(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

// Names and values that would change the file's structure are refused instead of written.
void CheckWritable(std::string_view section, std::string_view key, std::string_view value) {
  const std::string k = Trim(key);
  if (HasLineBreak(section) || section.find(']') != std::string_view::npos)
    throw std::invalid_argument("Ungültiger Abschnittsname in der Ini-Datei: " +
                                std::string(section));
  if (k.empty() || HasLineBreak(k) || k.find('=') != std::string::npos || k[0] == '[' ||
      k[0] == ';')
    throw std::invalid_argument("Ungültiger Schlüssel in der Ini-Datei: " + std::string(key));
  if (HasLineBreak(value))
    throw std::invalid_argument("Zeilenumbruch im Wert des Schlüssels " + std::string(key));
}

}  // namespace

TIniFile::TIniFile(std::filesystem::path path) : path_(std::move(path)) {}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view def) const {
  auto value = Lookup(path_, section, key);
  return value ? std::move(*value) : std::string(def);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
  const auto value = Lookup(path_, section, key);
  int n;
  return value && TryParseInt(*value, n) ? n : def;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  CheckWritable(section, key, value);
  // Only a file that is certainly missing starts empty; any doubt must not cost its contents.
  std::error_code ec;
  const bool exists = std::filesystem::exists(path_, ec);
  if (ec)
    throw std::runtime_error("Ini-Datei " + path_.string() +
                             " kann nicht gelesen werden: " + ec.message());
  const std::string bytes = exists ? ReadFileBytes(path_) : std::string();
  const TextEncoding encoding = DetectTextEncoding(bytes);
  std::vector<std::string> lines = SplitLines(DecodeTextBytes(bytes));

  const std::string entry = Trim(key) + "=" + StoredForm(value);
  const size_t header = FindSection(lines, section);
  if (header == std::string::npos) {
    if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
    lines.push_back("[" + Trim(section) + "]");
    lines.push_back(entry);
  } else {
    size_t end;
    const size_t at = FindKey(lines, header, key, end);
    if (at != std::string::npos) {
      lines[at] = entry;
    } else {
      // After the section's last line that is not blank, so that blank lines separating it
      // from the next section stay where they are.
      size_t insert = end;
      while (insert > header + 1 && Trim(lines[insert - 1]).empty()) --insert;
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert), entry);
    }
  }
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  WriteFileAtomically(path_, EncodeText(text, encoding));
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

std::string IniTextValue(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view def) {
  auto value = LookupInLines(SplitLines(text), section, key);
  return value ? std::move(*value) : std::string(def);
}

std::vector<TIniLine> IniLines(std::string_view text) {
  std::vector<TIniLine> out;
  std::string section;
  const std::vector<std::string> lines = SplitLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    TIniLine line{.number = i + 1};
    const std::string trimmed = Trim(lines[i]);
    if (trimmed.empty()) {
      line.kind = TIniLine::Kind::Blank;
    } else if (auto name = SectionNameOf(lines[i])) {
      section = *name;
      line.kind = TIniLine::Kind::Section;
      line.section = section;
    } else if (auto kv = KeyValueOf(lines[i])) {
      line.kind = TIniLine::Kind::Value;
      line.section = section;
      line.key = kv->key;
      line.value = ValueOf(kv->rawValue);
    } else if (trimmed[0] == ';') {
      line.kind = TIniLine::Kind::Comment;
    }
    out.push_back(std::move(line));
  }
  return out;
}

bool TryParseInt(std::string_view text, int& value) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty() || text[0] == '+' || text[0] == '-') return false;
  std::uint64_t magnitude;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  const std::uint64_t limit =
      negative ? std::uint64_t{1} << 31 : std::uint64_t{std::numeric_limits<int>::max()};
  if (magnitude > limit) return false;
  value = negative ? static_cast<int>(-static_cast<std::int64_t>(magnitude))
                   : static_cast<int>(magnitude);
  return true;
}

}  // namespace hw
