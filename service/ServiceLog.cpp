// The log's fallback to standard error.
#include "service/ServiceLog.h"

#include <cstdio>
#include <exception>

namespace hw {
namespace {

// Enough for every kind of failure a log file can have; a flood of distinct texts stops here.
constexpr std::size_t kMaxReasons = 32;

void WriteStandardError(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

// This runs when the process may have no file descriptor left, and the sanitizers' check of an
// exception's dynamic type needs one (it probes memory through a pipe): skip that check here.
__attribute__((no_sanitize("vptr"))) void TServiceLog::Add(int level,
                                                           std::string_view text) noexcept {
  if (!file_) return;
  std::string reason;
  try {
    file_->Add(level, text);
    reason = file_->WriteError();
  } catch (const std::exception& e) {
    reason = e.what();
  } catch (...) {
    reason = "unbekannter Fehler";
  }
  if (!reason.empty()) {
    ToStandardError(level, text, reason);
  } else if (!reported_.empty()) {
    reported_.clear();
    WriteStandardError("Log-Datei wieder beschreibbar.\n");
  }
}

void TServiceLog::ToStandardError(int level, std::string_view text,
                                  const std::string& reason) noexcept {
  try {
    if (reported_.size() < kMaxReasons && reported_.insert(reason).second) {
      WriteStandardError("Log-Datei nicht beschreibbar, Einträge folgen hier: " + reason + "\n");
    }
    WriteStandardError(std::string(LogLevelName(level)) + " | " +
                       TQANLogFileBasics::ReplaceNotPrintableChars(text) + "\n");
  } catch (...) {  // standard error is the last place left to write to
  }
}

}  // namespace hw
