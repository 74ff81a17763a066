#include <gtest/gtest.h>

#include "evaluation/Datenverarbeitung.h"

namespace hw {
namespace {

TEST(RemoveHtmlTags, DropsMarkupAndSuperfluousBlanks) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"Alarm <b>F2</b>", "AlarmF2"},
      {"x > y", "x  y"},
      {"a   b", "a b"},
      {"Zeile 1   \r\nZeile 2\t\n", "Zeile 1\r\nZeile 2\n"},
      {"a ", "a "},
      {"a \t", "a\t"},
      {"<p>Einsatz:\tB3</p>\r\n<p> Ort</p>", "Einsatz:\tB3\r\n Ort"},
      {"<html><body><table><tr><td>Stichwort</td><td>F2</td></tr></table></body></html>",
       "StichwortF2"},
      // Unbalanced markers: an open "<" swallows the rest, a lone ">" is dropped.
      {"Text <unclosed tag", "Text"},
      {"a > b > c", "a  b  c"},
      {"<<a>>b", "b"},
      {">", ""},
      {"<", ""},
      {std::string("a\0<b>c", 6), std::string("a\0c", 3)},
      {"Straße <i>1</i>", "Straße1"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(RemoveHtmlTags(input), expected) << input;
  }
}

TEST(RemoveHtmlTags, DecodesTheFiveEntitiesOnceInOrder) {
  EXPECT_EQ(RemoveHtmlTags("a&quot;b&apos;c&gt;d&lt;e&amp;f"), "a\"b'c>d<e&f");
  // &amp; is decoded last, so what it produces is not decoded again.
  EXPECT_EQ(RemoveHtmlTags("&amp;lt;"), "&lt;");
  EXPECT_EQ(RemoveHtmlTags("&amp;amp;"), "&amp;");
  // Entities are decoded after the markup is gone: an encoded "<" does not open markup.
  EXPECT_EQ(RemoveHtmlTags("1 &lt; 2 <br>"), "1 < 2");
  EXPECT_EQ(RemoveHtmlTags("Zeile&nbsp;1 &AMP;"), "Zeile&nbsp;1 &AMP;");
}

}  // namespace
}  // namespace hw
