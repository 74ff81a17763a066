// The log file: level filter, line stamp, control-character names, rotation at open and once
// a day. Every time comes from the injected clock so that rotation can be tested.
#include "service/LogFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "platform/FileMove.h"
#include "platform/FormatSettings.h"
#include "platform/TextFile.h"

namespace hw {
namespace {

namespace fs = std::filesystem;

// Indexed by level, so level 3 is "FEHLER" and the array size bounds LogLevelName.
constexpr std::array<std::string_view, 10> kLevelNames = {
    "EMERGENCY", "ALERT", "CRITICAL", "FEHLER",  "Warnung",
    "Hinweis",   "Info",  "Debug",    "Debug 1", "Debug 2"};

// Indexed by character code 0 to 31.
constexpr std::array<std::string_view, 32> kControlNames = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

// The last "_#NNN" suffix that RotateAtStart tries; beyond 999 the number takes more digits.
constexpr int kMaxLastlogNumber = 99999;

std::string DateForName(LocalDateTime t) {
  return FormatDateTime("yyyy_mm_dd", t, GermanFormatSettings());
}

// The live file's name with its extension replaced by `suffix`, in `folder`.
fs::path RotatedName(const fs::path& live, const fs::path& folder, const std::string& suffix) {
  return folder / (live.stem().string() + suffix);
}

// An empty path means no folder is wanted and is skipped. A folder that already exists is not an
// error.
void CreateFolder(const fs::path& folder, const char* message) {
  std::error_code ec;
  if (!folder.empty()) fs::create_directories(folder, ec);
  if (ec) throw std::runtime_error(message);
}

}  // namespace

std::string_view LogLevelName(int level) {
  return level >= 0 && level < static_cast<int>(kLevelNames.size()) ? kLevelNames[level] : "?";
}

// Each byte is read as unsigned, so UTF-8 bytes above 127 are kept and only codes below 32 are
// named: "a\r\n" becomes "a<CR><LF>".
std::string TQANLogFileBasics::ReplaceNotPrintableChars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code < kControlNames.size()) {
      out += '<';
      out += kControlNames[code];
      out += '>';
    } else {
      out += c;
    }
  }
  return out;
}

TLogFile::TLogFile(const TClock& clock) : clock_(clock) {}

// Opens at once, so construction throws what OpenFile throws.
TLogFile::TLogFile(const TClock& clock, std::filesystem::path dateiname, int logLevel,
                   TLogRotation rotation)
    : clock_(clock),
      bRotateLogFileDaily((rotation & logrotDaily) != 0),
      bRotateLogFileAtStart((rotation & logrotStartup) != 0),
      iLogLevel(logLevel),
      sDateiname(std::move(dateiname)) {
  Open();
}

TLogFile::~TLogFile() {
  Close();
}

// Passing the name that is already set is allowed while the log is open, which lets Open(name,
// level) run on an open log.
void TLogFile::SetDateiname(std::filesystem::path dateiname) {
  if (bStarted && dateiname != sDateiname)
    throw std::runtime_error("Eigenschaft kann nur bei geschlossener Log-Datei geändert werden");
  sDateiname = std::move(dateiname);
}

bool TLogFile::Open(std::filesystem::path dateiname, int logLevel) {
  SetDateiname(std::move(dateiname));
  iLogLevel = logLevel;
  return Open();
}

bool TLogFile::Open() {
  if (!bStarted) OpenFile(clock_.Now());
  return true;
}

bool TLogFile::Close() {
  CloseFile();
  return true;
}

void TLogFile::Add(int level, std::string_view text) {
  WriteEntry(level, text);
}

void TLogFile::Add(int level, std::string_view format, std::initializer_list<FormatArg> args) {
  WriteEntry(level, FormatForLog(format, args));
}

// WriteError is cleared before the level filter, so a filtered entry leaves it empty.
void TLogFile::WriteEntry(int level, std::string_view text) {
  sWriteError.clear();
  if (level > iLogLevel) return;
  const LocalDateTime now = clock_.Now();
  using std::chrono::days, std::chrono::floor;
  // Rotates when the calendar day of the last write differs from today; the file is named after
  // the day before today.
  if (bRotateLogFileDaily && bOpenedOnce && floor<days>(dtOpenLogFile) != floor<days>(now))
    RotateDaily(now);
  // Reopens after a daily rotation or when the log was closed; the errors of this open are the
  // only ones Add raises.
  if (!bStarted) OpenFile(now);
  try {
    // Many lines share one second: its stamp is formatted once.
    const auto second = std::chrono::floor<std::chrono::seconds>(now);
    // The empty check covers the first entry, whose second may equal the default stampSecond_.
    if (second != stampSecond_ || sStamp.empty()) {
      sStamp = FormatDateTime("dd.mm.yy | hh:nn:ss | ", now, GermanFormatSettings());
      stampSecond_ = second;
    }
    std::string line = sStamp;
    const std::string_view name = LogLevelName(level);
    // Pads the level name to nine characters so the columns line up: "Info" gets five blanks,
    // "EMERGENCY" none.
    line.append(name).append(name.size() < 9 ? 9 - name.size() : 0, ' ');
    line += " | " + ReplaceNotPrintableChars(text) + "\r\n";
    const std::string bytes = Utf8ToAnsi(line);
    // Retries on EINTR and continues a short write at its offset until every byte is written.
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(fLog, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {  // not raised: the service goes on, and its owner may report it elsewhere
        sWriteError = "Log-Datei " + sDateiname.string() + " kann nicht geschrieben werden: " +
                      (n < 0 ? std::strerror(errno) : "nichts geschrieben");
        break;
      }
      done += static_cast<size_t>(n);
    }
    // Set even after a write error, so the daily check always uses the day of the last entry.
    dtOpenLogFile = now;
  } catch (const std::exception& e) {
    sWriteError = e.what();
  }
}

// Folders first, then rotation at open, then the open itself, so the moved file is out of the way
// before a new one is created. O_APPEND puts each write at the end of the file.
void TLogFile::OpenFile(LocalDateTime now) {
  if (sDateiname.empty()) throw std::runtime_error("Keine Log-Datei vorhanden.");
  CreateFolder(sDateiname.parent_path(),
               "Verzeichnis für die Log-Datei kann nicht erstellt werden.");
  CreateFolder(sFolderLogFilesOld,
               "Verzeichnis für rotierte Log-Dateien kann nicht erstellt werden.");
  if (bRotateLogFileAtStart) RotateAtStart(now);
  const int fd = ::open(sDateiname.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0)
    throw std::runtime_error("Log-Datei " + sDateiname.string() +
                             " kann nicht geöffnet werden: " + std::strerror(errno));
  fLog = fd;
  bStarted = true;
  dtOpenLogFile = now;
  bOpenedOnce = true;
}

void TLogFile::CloseFile() {
  if (!bStarted) return;
  ::close(fLog);
  fLog = -1;
  bStarted = false;
}

std::filesystem::path TLogFile::FolderForOldFiles() const {
  return sFolderLogFilesOld.empty() ? sDateiname.parent_path() : sFolderLogFilesOld;
}

// Errors are ignored. If the move fails after CloseFile, WriteEntry reopens the same file and
// keeps appending to it.
void TLogFile::RotateDaily(LocalDateTime now) {
  try {
    const fs::path target = RotatedName(sDateiname, FolderForOldFiles(),
                                        "_" + DateForName(now - std::chrono::hours(24)) + ".log");
    CreateFolder(target.parent_path(),
                 "Verzeichnis für alte Log-Dateien kann nicht erstellt werden.");
    CloseFile();
    MoveFileNoReplace(sDateiname, target);
  } catch (const std::exception&) {
  }
}

// Tries the bare date name first, then "_#001", "_#002" and so on, and moves the file to the first
// name that does not exist; a second start on one day gives "<stem>_<date>_#001.lastlog". If every
// name is taken or an error occurs, the live file stays and later entries are appended to it.
void TLogFile::RotateAtStart(LocalDateTime now) {
  try {
    std::error_code ec;
    if (!fs::exists(sDateiname, ec)) return;
    const std::string date = DateForName(now);
    for (int n = 0; n <= kMaxLastlogNumber; ++n) {
      char number[16] = "";
      if (n > 0) std::snprintf(number, sizeof number, "_#%03d", n);
      const fs::path candidate =
          RotatedName(sDateiname, FolderForOldFiles(), "_" + date + number + ".lastlog");
      CreateFolder(candidate.parent_path(),
                   "Verzeichnis für alte Log-Dateien kann nicht erstellt werden.");
      // A name whose existence cannot be checked counts as taken.
      if (fs::exists(candidate, ec) || ec) continue;
      MoveFileNoReplace(sDateiname, candidate);
      return;
    }
  } catch (const std::exception&) {
  }
}

}  // namespace hw
