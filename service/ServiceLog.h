// The service's log as every part of the system writes to it. It never fails towards the
// caller: a line that the log file cannot take (its folder read-only, the disk full, no file
// descriptor left for the reopen after midnight) goes to standard error, which the journal keeps,
// and the reason is reported there once per kind of failure, not once per line.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/Log.h"
#include "service/LogFile.h"

namespace hw {

class TServiceLog final : public TLog {
 public:
  // `file` is the owner's log file slot: empty before the start and after the stop, when lines
  // are dropped (nothing may write to a released log). It must outlive this object.
  explicit TServiceLog(const std::unique_ptr<TLogFile>& file) : file_(file) {}
  TServiceLog(const TServiceLog&) = delete;
  TServiceLog& operator=(const TServiceLog&) = delete;

  using TLog::Add;
  void Add(int level, std::string_view text) noexcept override;

 private:
  void ToStandardError(int level, std::string_view text, const std::string& reason) noexcept;

  const std::unique_ptr<TLogFile>& file_;
  std::set<std::string> reported_;  // failure reasons told on standard error since the last success
};

}  // namespace hw
