// Fuzzes the ini file over arbitrary file contents: reading never fails and gives well-formed
// UTF-8; a write followed by a read gives the written value back (as the file's encoding can
// hold it, cut to 2047 characters), and leaves every other key as it was.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "fuzz/Check.h"
#include "fuzz/Utf8Check.h"
#include "platform/IniFile.h"
#include "platform/Text.h"
#include "platform/TextFile.h"

namespace {

// One file per fuzzing process, removed when the process ends.
struct ScratchFile {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("hw_fuzz_ini_" + std::to_string(::getpid()) + ".ini");
  ~ScratchFile() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

const std::filesystem::path& IniPath() {
  static const ScratchFile file;
  return file.path;
}

// What a reader gets back for `s` after it went through a file of that encoding.
std::string ThroughFile(const std::string& s, hw::TextEncoding enc) {
  return hw::DecodeTextBytes(hw::EncodeText(s, enc));
}

std::string CutTo2047Chars(const std::string& s) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && ++chars > 2047) return s.substr(0, i);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hw;
  using fuzz::Check;
  FuzzedDataProvider in(data, size);
  const std::string section = in.ConsumeRandomLengthString(16);
  const std::string key = in.ConsumeRandomLengthString(16);
  const std::string value = in.ConsumeRandomLengthString(3000);
  const std::string otherSection = in.ConsumeRandomLengthString(16);
  const std::string otherKey = in.ConsumeRandomLengthString(16);
  const std::string file = in.ConsumeRemainingBytesAsString();
  {
    std::ofstream out(IniPath(), std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
  }
  const TextEncoding enc = DetectTextEncoding(file);

  TIniFile ini(IniPath());
  const std::string before = ini.ReadString(otherSection, otherKey, "\x01missing");
  Check(fuzz::IsWellFormedUtf8(before) || before == "\x01missing");
  ini.ReadInteger(section, key, 0);
  ini.ReadBool(otherSection, otherKey, true);

  // Names must be text the file's encoding can hold, or the write could not be read back.
  if (!fuzz::IsWellFormedUtf8(section) || !fuzz::IsWellFormedUtf8(key) ||
      !fuzz::IsWellFormedUtf8(value) || ThroughFile(section, enc) != section ||
      ThroughFile(key, enc) != key)
    return 0;
  try {
    ini.WriteString(section, key, value);
  } catch (const std::invalid_argument&) {
    return 0;  // a name or value that would change the file's structure
  }
  Check(ini.ReadString(section, key, "\x01missing") == CutTo2047Chars(ThroughFile(value, enc)));
  const bool sameKey =
      SameText(Trim(section), Trim(otherSection)) && SameText(Trim(key), Trim(otherKey));
  if (!sameKey) Check(ini.ReadString(otherSection, otherKey, "\x01missing") == before);
  return 0;
}
