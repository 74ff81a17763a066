/*
 * Checks that Format fills %s and %d placeholders left to right from a list of text and integer
 * arguments, and throws std::invalid_argument unless placeholders and arguments pair up by count
 * and kind.
 */
#include "platform/Format.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace hw {
namespace {

TEST(Format, FillsPlaceholdersInOrder) {
  const std::string text = "Straße";
  EXPECT_EQ(Format("Fehler bei CreateEinsatz! (%s)", {"kaputt"}),
            "Fehler bei CreateEinsatz! (kaputt)");
  // %% gives one percent sign and takes no argument, and a 64-bit integer is accepted for %d.
  EXPECT_EQ(Format("%s|%d|%d%%", {text, 4711, std::int64_t{-9000000000}}),
            "Straße|4711|-9000000000%");
  EXPECT_EQ(Format("no placeholders", {}), "no placeholders");
}

TEST(Format, RejectsMismatchedArguments) {
  EXPECT_THROW(Format("%s %s", {"a"}), std::invalid_argument);
  EXPECT_THROW(Format("%s", {"a", "b"}), std::invalid_argument);
  EXPECT_THROW(Format("%x", {"a"}), std::invalid_argument);
  EXPECT_THROW(Format("trailing %", {}), std::invalid_argument);
  EXPECT_THROW(Format("%d", {"text"}), std::invalid_argument);
  EXPECT_THROW(Format("%s", {42}), std::invalid_argument);
}

}  // namespace
}  // namespace hw
