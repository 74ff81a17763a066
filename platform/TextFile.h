// Text files and encodings. Inside the program every text is UTF-8. Files are read with
// byte-order-mark detection (UTF-8, UTF-16 LE/BE), otherwise as Windows-1252; the files the
// system writes are Windows-1252 with CR LF line ends.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace hw {

// Bytes of a file to UTF-8: a byte-order mark selects UTF-8 or UTF-16 LE/BE (the mark is
// dropped), otherwise the bytes are Windows-1252. Malformed UTF-8 or UTF-16 sequences become
// U+FFFD; never throws.
std::string DecodeTextBytes(std::string_view bytes);

// The encodings a text file can have: a byte-order mark names UTF-8 or UTF-16, otherwise the
// bytes are Windows-1252.
enum class TextEncoding { Ansi, Utf8Bom, Utf16LE, Utf16BE };

TextEncoding DetectTextEncoding(std::string_view bytes);
// UTF-8 text to the bytes of a file in `encoding`, the byte-order mark included.
std::string EncodeText(std::string_view text, TextEncoding encoding);

// Bytes that are valid UTF-8 as they are; any other bytes read as Windows-1252. For texts that
// name no encoding but are most likely one of the two.
std::string DecodeUtf8OrAnsi(std::string_view bytes);

// The bytes of an XML document to UTF-8 by XML's rules: a byte-order mark (UTF-8, UTF-16 LE/BE)
// names the encoding; without one, the encoding that the XML declaration names (any that iconv
// knows); without a usable one, UTF-8. Bytes that are not valid in the encoding so found are
// read as DecodeUtf8OrAnsi does. The text keeps its declaration. Never throws.
std::string DecodeXmlBytes(std::string_view bytes);

// The bytes of a whole file. Throws std::runtime_error naming the file and the system's reason.
std::string ReadFileBytes(const std::filesystem::path& path);

// Reads a whole file and decodes it with DecodeTextBytes. Throws std::runtime_error naming the
// file and the system's reason when the file cannot be read.
std::string ReadTextFile(const std::filesystem::path& path);

// Splits at CR LF, CR or LF. A line end at the very end does not start another line, so
// "a\r\nb\r\n" gives {"a", "b"} and "" gives {}.
std::vector<std::string> SplitLines(std::string_view text);

// Reads a file as lines (ReadTextFile + SplitLines).
std::vector<std::string> ReadTextLines(const std::filesystem::path& path);

// UTF-8 to Windows-1252; a character the code page lacks, and a malformed UTF-8 byte, become
// '?'.
std::string Utf8ToAnsi(std::string_view utf8);
// Windows-1252 to UTF-8 (the five unassigned bytes map to the C1 controls of the same code).
std::string AnsiToUtf8(std::string_view ansi);

// The "convert to ANSI bytes and decode as UTF-8" step: the text's Windows-1252 bytes are read
// as UTF-8. This repairs UTF-8 that was read as Windows-1252. A byte sequence that is not
// valid UTF-8 keeps its Windows-1252 meaning, and a character the code page lacks stays as it
// is, so text that was right already is not damaged. A malformed input byte becomes U+FFFD.
std::string AnsiBytesAsUtf8(std::string_view utf8);

// The text reduced to what a Windows-1252 display can show, still as UTF-8: characters of the
// code page stay; a letter with a diacritic that the code page lacks becomes its base letter
// (Latin Extended-A, "ł" -> "l", "ș" -> "s"), other dashes, quotes and spaces their ASCII form,
// full-width forms ASCII; zero-width characters and combining marks are dropped; any other
// character, and a malformed byte, becomes "?".
std::string FoldToAnsi(std::string_view utf8);

// Replaces the file's contents as one step: the bytes go to a new file beside it (a fresh random
// name, created exclusively, not inherited by child processes), which is flushed to disk and then
// takes the file's name; the folder is flushed after that. A crash leaves the old or the new
// file, never a half-written one. The process umask is never changed.
// - A replaced file's owner, group and mode are kept. Where the process may not give the file to
//   its old owner or group (EPERM), the new file stays the process's own and keeps only the
//   owner's permission bits: it never ends up open to more accounts than the old one was.
// - A new file is created with mode 0666 reduced by the process umask, as open(2) would do.
// Throws std::runtime_error naming the file and the system's reason on failure; the temporary
// file is then removed and the old file left as it was, unless only the final flush of the folder
// failed, when the file already holds the new bytes.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Flushes the entries of `folder` to disk, so that a rename or removal done in it survives a
// crash. Throws std::runtime_error naming the folder and the system's reason.
void SyncFolder(const std::filesystem::path& folder);

// `text` as the bytes of a file the system writes: Windows-1252, every line end (CR LF, CR or LF)
// as CR LF.
std::string AnsiCrLfBytes(std::string_view text);

// Writes `text` as AnsiCrLfBytes gives it. Creates or replaces the file (WriteFileAtomically);
// throws std::runtime_error naming the file on failure.
void WriteAnsiTextFile(const std::filesystem::path& path, std::string_view text);

// Creates `path` as a new file (exclusively, the last component not followed if it is a symlink)
// and writes `text` to it as WriteAnsiTextFile formats it. Returns false, writing nothing, when
// the name is taken. Not flushed to disk and not atomic: only for copies kept for diagnosis,
// which a crash may lose or leave short, where two flushes per file would cost more than the
// work they record. Throws std::runtime_error naming the file on any other failure, after
// removing what it created.
bool WriteNewAnsiTextFile(const std::filesystem::path& path, std::string_view text);

// Writes `bytes` as a new file in `folder` that replaces nothing: named `stem` + `extension`, or,
// when that name is taken, `stem` + "_1" + `extension`, "_2", ... The file appears complete under
// its name or not at all (written beside it, flushed, then linked to the name, which fails
// rather than replace a file that took the name meanwhile). Returns the path written. Throws
// std::runtime_error naming the file on failure.
std::filesystem::path WriteNewFile(const std::filesystem::path& folder, std::string_view stem,
                                   std::string_view extension, std::string_view bytes);

}  // namespace hw
