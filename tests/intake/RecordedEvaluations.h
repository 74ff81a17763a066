// The evaluations a mail reaches, recorded in place of the evaluation's alarm entry points.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "intake/mdlmailauswertung.h"

namespace hw::test {

// One call of an entry point: which one, and the text it got.
struct Evaluated {
  bool maue;  // EvaluateMaueXml; otherwise EvaluateAlarmText
  std::string text;
  bool operator==(const Evaluated&) const = default;
};
inline void PrintTo(const Evaluated& e, std::ostream* os) {
  *os << (e.maue ? "MAÜ " : "Text ") << ::testing::PrintToString(e.text);
}

// Entry points that append each call to `calls`, which must outlive them.
inline TMailAuswertung Recording(std::vector<Evaluated>& calls) {
  return {
      .EvaluateAlarmText =
          [&calls](const std::string& text) {
            calls.push_back({false, text});
          },
      .EvaluateMaueXml =
          [&calls](const std::string& text) {
            calls.push_back({true, text});
          },
  };
}

}  // namespace hw::test
