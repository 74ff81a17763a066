// Ends a fuzz run with a crash report when a property of the code under test does not hold, so
// that libFuzzer keeps the input that broke it.
#pragma once

#include <cstdlib>

namespace hw::fuzz {

inline void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace hw::fuzz
