// A log for tests that keeps every line with its level.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Log.h"

namespace hw::test {

class RecordingLog final : public TLog {
 public:
  using TLog::Add;
  void Add(int level, std::string_view text) noexcept override {
    lines.emplace_back(level, std::string(text));
  }
  // The texts of the lines, in order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& line : lines) texts.push_back(line.second);
    return texts;
  }
  std::vector<std::pair<int, std::string>> lines;
};

}  // namespace hw::test
