/*
 * Checks SplitDelimited against a table of texts and their expected items for comma and tab
 * delimiters, covering empty fields, quoted fields with doubled quotes, an unclosed quote, and
 * quotes that open in mid-field.
 */
#include <gtest/gtest.h>

#include "takeover/QANDatenbank.h"

namespace hw {
namespace {

// An empty text gives no items, while a lone delimiter gives two empty ones; blanks are kept, and
// text after a closing quote starts a new item, as "ab"cd,e giving ab, cd and e shows.
TEST(SplitDelimited, FollowsTheListRules) {
  using Items = std::vector<std::string>;
  const struct {
    const char* text;
    char delimiter;
    Items items;
  } cases[] = {
      {"", ',', {}},
      {"a,b,,c", ',', {"a", "b", "", "c"}},
      {"a,", ',', {"a", ""}},
      {",a", ',', {"", "a"}},
      {",", ',', {"", ""}},
      {" a , b ", ',', {" a ", " b "}},
      {"\"x,y\",z", ',', {"x,y", "z"}},
      {"\"say \"\"hi\"\"\",2", ',', {"say \"hi\"", "2"}},
      {"\"\",x", ',', {"", "x"}},
      {"\"ab\"cd,e", ',', {"ab", "cd", "e"}},
      {"\"open,end", ',', {"open,end"}},
      {"\"q\",", ',', {"q", ""}},
      {"a\"b,c", ',', {"a\"b", "c"}},
      {"POC\t1234\t\t", '\t', {"POC", "1234", "", ""}},
      {"History:1,2,3", ',', {"History:1", "2", "3"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitDelimited(c.text, c.delimiter), c.items) << c.text;
}

}  // namespace
}  // namespace hw
