// Named statement parameters: an ordered list of name -> typed value. The database layer binds
// them by name to the ":name" placeholders of a statement, so values from alarms never become
// part of the SQL text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/Clock.h"

namespace hw {

// A parameter value. std::monostate is SQL NULL; a bool is sent as the integer 0 or 1.
using TValue = std::variant<std::monostate, std::string, std::int32_t, std::int64_t, double,
                            LocalDateTime, bool>;

class TParams {
 public:
  TParams() = default;
  TParams(std::initializer_list<std::pair<std::string, TValue>> items);

  // Sets the value of `name` (found without regard to ASCII case), adding it when it is new.
  void Set(std::string_view name, TValue value);
  // The value of `name`, or nullptr when it was never set.
  const TValue* Find(std::string_view name) const;

  bool Empty() const { return items_.empty(); }
  const std::vector<std::pair<std::string, TValue>>& Items() const { return items_; }

 private:
  std::vector<std::pair<std::string, TValue>> items_;
};

}  // namespace hw
