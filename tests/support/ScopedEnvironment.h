// Environment variables set for one test and restored (or removed again) when it ends.
#pragma once

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace hw::test {

class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      // The old value, or its absence, is saved before it is overwritten, so the destructor can
      // restore it or unset the variable again.
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      if (setenv(name.c_str(), value.c_str(), 1) != 0) throw std::runtime_error("setenv failed");
    }
  }
  ~ScopedEnvironment() {
    // A variable that had a value gets that value back; one that was unset before is removed.
    for (const auto& [name, old] : saved_) {
      if (old) {
        setenv(name.c_str(), old->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  // One entry per name given; nullopt means the variable was not set before.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace hw::test
