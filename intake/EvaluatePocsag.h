// Where the pager and serial channels hand their alarm texts: one function that takes the text
// and deals with everything that may go wrong with it itself.
#pragma once

#include <functional>
#include <string>

namespace hw {

using TEvaluatePocsag = std::function<void(const std::string& text)>;

}  // namespace hw
