// Ordered, case-insensitive parameter list.
#include "takeover/Params.h"

#include "platform/Text.h"

namespace hw {

// Later duplicates in the list, in any ASCII case, overwrite the earlier value through Set and
// keep the first one's position and spelling.
TParams::TParams(std::initializer_list<std::pair<std::string, TValue>> items) {
  for (const auto& [name, value] : items) Set(name, value);
}

// Linear scan: a replaced value keeps its place in the order and its name keeps the spelling it
// was first set with.
void TParams::Set(std::string_view name, TValue value) {
  for (auto& item : items_) {
    if (SameText(item.first, name)) {
      item.second = std::move(value);
      return;
    }
  }
  items_.emplace_back(std::string(name), std::move(value));
}

// The pointer refers into items_, so a later Set that adds a name can invalidate it.
const TValue* TParams::Find(std::string_view name) const {
  for (const auto& item : items_) {
    if (SameText(item.first, name)) return &item.second;
  }
  return nullptr;
}

}  // namespace hw
