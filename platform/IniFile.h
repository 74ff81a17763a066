// The ini file with private-profile semantics: every read looks at the file as it is now, every
// write goes to the file at once. Sections and keys are found without regard to ASCII case.
// Values are at most 2047 characters; integers are decimal or "0x" hexadecimal; booleans are
// integers (0 false, any other true); a missing or malformed value gives the default. A write
// keeps every other line of the file (comments, unknown keys, blank lines) as it was.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace hw {

class TIniFile {
 public:
  explicit TIniFile(std::filesystem::path path);
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  const std::filesystem::path& FileName() const { return path_; }

  // A missing or unreadable file reads as empty: every value is its default.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view def = {}) const;
  int ReadInteger(std::string_view section, std::string_view key, int def) const;
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;

  // Throws std::runtime_error naming the file when it cannot be written.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int value);
  void WriteBool(std::string_view section, std::string_view key, bool value);

 private:
  std::filesystem::path path_;
};

// The value of `key` in `section` of ini text already in memory (UTF-8, as ReadTextFile gives
// it), found and unquoted exactly as TIniFile::ReadString does it in a file; `def` when missing.
std::string IniTextValue(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view def = {});

// One line of ini text as the reader sees it, for a check of a whole file: which lines it takes
// as sections and values, and which it passes over.
struct TIniLine {
  enum class Kind {
    Blank,
    Comment,  // begins with ";" after blanks
    Section,  // "[name]"
    Value,    // "key=value"
    Other,    // none of these: the reader never uses it
  };
  std::size_t number = 0;  // from 1
  Kind kind = Kind::Other;
  // A section's name; for a value, the name of the section it lies in (empty before the first).
  std::string section;
  std::string key;    // a value's key, without blanks around it
  std::string value;  // a value as ReadString gives it
};

// The lines of ini text (UTF-8, as ReadTextFile gives it), split and read as TIniFile does it.
std::vector<TIniLine> IniLines(std::string_view text);

// Reads a decimal or "0x" hexadecimal 32-bit integer with optional sign, surrounded by nothing
// else; false when `text` is not such a number or lies outside the 32-bit range.
bool TryParseInt(std::string_view text, int& value);

}  // namespace hw
