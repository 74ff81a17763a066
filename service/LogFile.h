// The service's log file: one German text line per entry with date, time and severity level,
// filtered by level, control characters made visible, rotated at open and once a day. Written
// as Windows-1252 with CR LF line ends. Not safe for use from two threads at once; the service
// writes from its one event loop.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "platform/Format.h"

namespace hw {

// Severity levels are 0 to 9, lower is more severe; the service writes 0 to 7. The names are
// "EMERGENCY" ... "Debug 2", "?" for any other number.
std::string_view LogLevelName(int level);

// The rotation options, combined as a set of bits.
enum TLogRotation : unsigned { logrotNone = 0, logrotDaily = 1u << 0, logrotStartup = 1u << 1 };
constexpr TLogRotation operator|(TLogRotation a, TLogRotation b) {
  return static_cast<TLogRotation>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

class TQANLogFileBasics {
 public:
  virtual ~TQANLogFileBasics() = default;

  // The text with every character of code 0 to 31 replaced by its ASCII name in angle brackets
  // ("<CR>", "<LF>", "<HT>", ...). Character 127 and everything above 31 stay as they are.
  static std::string ReplaceNotPrintableChars(std::string_view text);
};

class TLogFile : public TQANLogFileBasics {
 public:
  // Defaults: no daily rotation, rotation at open, level 5, no file name, no folder for old
  // files, closed. Opens nothing. `clock` gives every time the log uses and must outlive it.
  explicit TLogFile(const TClock& clock);
  // As above, then takes name, level and rotation options and opens the log (throws as Open).
  TLogFile(const TClock& clock, std::filesystem::path dateiname, int logLevel,
           TLogRotation rotation);
  ~TLogFile() override;
  TLogFile(const TLogFile&) = delete;
  TLogFile& operator=(const TLogFile&) = delete;

  // Opening creates the missing folders, moves an existing file away when rotation at open is
  // on, and opens the file for appending. Throws std::runtime_error with the German reason when
  // there is no file name, a folder cannot be created or the file cannot be opened; the log
  // then stays closed. Return true. Open() on an open log does nothing.
  bool Open(std::filesystem::path dateiname, int logLevel);
  bool Open();
  bool Close();
  bool Started() const { return bStarted; }
  // Why the last entry could not be written; empty when it was written or filtered out.
  const std::string& WriteError() const { return sWriteError; }

  // Writes one entry when `level` is at most LogLevel(). Opens the log first when it is closed,
  // and raises the open errors; errors of rotation, formatting and writing are not raised (a
  // write error is kept in WriteError()).
  void Add(int level, std::string_view text);
  void Add(int level, std::string_view format, std::initializer_list<FormatArg> args);

  bool RotateLogFileDaily() const { return bRotateLogFileDaily; }
  void SetRotateLogFileDaily(bool on) { bRotateLogFileDaily = on; }
  bool RotateLogFileAtStart() const { return bRotateLogFileAtStart; }
  void SetRotateLogFileAtStart(bool on) { bRotateLogFileAtStart = on; }
  int LogLevel() const { return iLogLevel; }
  void SetLogLevel(int level) { iLogLevel = level; }
  const std::filesystem::path& FolderOldLogFiles() const { return sFolderLogFilesOld; }
  void SetFolderOldLogFiles(std::filesystem::path folder) {
    sFolderLogFilesOld = std::move(folder);
  }
  const std::filesystem::path& Dateiname() const { return sDateiname; }
  // Throws std::runtime_error and keeps the old name while the log is open.
  void SetDateiname(std::filesystem::path dateiname);

 protected:
  // The one place where entries are written; both forms of Add end here.
  virtual void WriteEntry(int level, std::string_view text);

 private:
  void OpenFile(LocalDateTime now);
  void CloseFile();
  void RotateDaily(LocalDateTime now);
  void RotateAtStart(LocalDateTime now);
  std::filesystem::path FolderForOldFiles() const;

  const TClock& clock_;
  bool bRotateLogFileDaily = false;
  LocalDateTime dtOpenLogFile{};
  bool bOpenedOnce = false;  // dtOpenLogFile holds a time
  bool bRotateLogFileAtStart = true;
  int iLogLevel = 5;
  std::filesystem::path sFolderLogFilesOld;
  std::filesystem::path sDateiname;
  bool bStarted = false;
  int fLog = -1;
  std::string sWriteError;
  std::chrono::local_seconds stampSecond_{};
  std::string sStamp;  // "dd.mm.yy | hh:nn:ss | " of stampSecond_
};

}  // namespace hw
