// Fuzzes the text decoding of files and the Windows-1252 conversions over arbitrary bytes:
// every result must be well-formed UTF-8, line splitting must leave no line end inside a line,
// the conversions must round-trip where they promise to, the fold to Windows-1252 must leave
// only what the code page holds, and XML documents decode to UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/Check.h"
#include "fuzz/Utf8Check.h"
#include "platform/TextFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hw;
  using fuzz::Check;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::string text = DecodeTextBytes(bytes);
  Check(fuzz::IsWellFormedUtf8(text));
  for (const auto enc : {TextEncoding::Utf8Bom, TextEncoding::Utf16LE, TextEncoding::Utf16BE})
    Check(DecodeTextBytes(EncodeText(text, enc)) == text);

  std::size_t chars = 0;
  for (const auto& line : SplitLines(text)) {
    Check(line.find_first_of("\r\n") == std::string::npos);
    chars += line.size();
  }
  Check(chars <= text.size());

  // Every byte is a Windows-1252 character, so bytes -> UTF-8 -> bytes is the identity.
  const std::string fromAnsi = AnsiToUtf8(bytes);
  Check(fuzz::IsWellFormedUtf8(fromAnsi));
  Check(Utf8ToAnsi(fromAnsi) == bytes);
  Check(Utf8ToAnsi(bytes).size() <= bytes.size());

  const std::string repaired = AnsiBytesAsUtf8(bytes);
  Check(fuzz::IsWellFormedUtf8(repaired));
  // UTF-8 misread as Windows-1252 is repaired exactly.
  Check(AnsiBytesAsUtf8(AnsiToUtf8(text)) == text);
  if (fuzz::IsWellFormedUtf8(bytes)) Check(AnsiBytesAsUtf8(fromAnsi) == bytes);

  // The fold leaves well-formed text that Windows-1252 holds entirely, and changes none of it.
  const std::string folded = FoldToAnsi(bytes);
  Check(fuzz::IsWellFormedUtf8(folded));
  Check(AnsiToUtf8(Utf8ToAnsi(folded)) == folded);
  Check(FoldToAnsi(folded) == folded);
  Check(FoldToAnsi(fromAnsi) == fromAnsi);

  // XML documents: any bytes decode to UTF-8; a marked document reads as its mark says.
  Check(fuzz::IsWellFormedUtf8(DecodeXmlBytes(bytes)));
  Check(DecodeXmlBytes(EncodeText(text, TextEncoding::Utf8Bom)) == text);
  Check(DecodeUtf8OrAnsi(bytes) == (fuzz::IsWellFormedUtf8(bytes) ? std::string(bytes) : fromAnsi));
  return 0;
}
