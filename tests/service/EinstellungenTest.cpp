// The table of known ini keys that a configuration check walks.
#include "service/Einstellungen.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "platform/Text.h"

namespace hw {
namespace {

// Checks that no section/key pair appears twice, compared case-insensitively, and that six sample
// keys have the expected type and both defaults.
TEST(Einstellungen, EveryKnownKeyIsListedOnceWithItsTypeAndDefault) {
  const std::vector<TIniKey> keys = KnownIniKeys();
  std::set<std::pair<std::string, std::string>> seen;  // the ini file ignores letter case
  for (const TIniKey& k : keys) {
    // emplace gives false in .second when the lowered pair is already in the set, so "IMAP/SSL"
    // after "imap/ssl" fails here.
    EXPECT_TRUE(seen.emplace(LowerCase(k.section), LowerCase(k.key)).second)
        << k.section << "/" << k.key << " is listed twice";
  }
  // Matches section and key exactly, case included, and returns the first match or nullptr.
  const auto find = [&](std::string_view section, std::string_view key) -> const TIniKey* {
    for (const TIniKey& k : keys)
      if (k.section == section && k.key == key) return &k;
    return nullptr;
  };
  struct Expected {
    const char *section, *key;
    TIniType type;
    const char* text;
    int number;
  };
  // One key of each part and each type.
  const Expected expected[] = {
      {"Database", "Hostname", TIniType::Text, "127.0.0.1", 0},
      {"QAN-Server", "Port", TIniType::Integer, "", 2200},
      {"IMAP", "SSL", TIniType::Bool, "", 1},
      {"POCSAG", "Trennzeichen", TIniType::Text, "*", 0},
      {"ENR_Leitstelle", "DB-Field", TIniType::Text, "interne_nummer", 0},
      {"Koordinaten", "URL", TIniType::Text, "", 0},
  };
  for (const Expected& e : expected) {
    const TIniKey* k = find(e.section, e.key);
    // ASSERT ends the test here, so the dereferences below never see nullptr.
    ASSERT_NE(k, nullptr) << e.section << "/" << e.key;
    EXPECT_EQ(k->type, e.type) << e.key;
    // Both defaults are compared for every key: a text key must have number default 0, and a
    // numeric or bool key an empty text default.
    EXPECT_EQ(k->textDefault, e.text) << e.key;
    EXPECT_EQ(k->numberDefault, e.number) << e.key;
  }
}

}  // namespace
}  // namespace hw
