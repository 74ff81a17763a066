// The pure parts of the protocol templates: the marker scan, field options and the placement of
// values in administrators' queries.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tasks/Felder.h"
#include "tasks/SqlValue.h"
#include "tasks/TagScan.h"

namespace hw {
namespace {

struct ScanCase {
  const char* text;
  const char* filled;
  std::vector<std::string> asked;  // spans looked up, in order
};

TEST(TagScan, FillsSpansInOnePassAndAsksEachSpanOnce) {
  const std::map<std::string, std::string, std::less<>> values = {
      {"<%A%>", "1"},          {"<%B%>", "<%A%>"},  // a value holding another span stays as it is
      {"<%C%>", "<%C%><%C%>"},  // a value holding its own span cannot make the pass loop
      {"<%D%>", "%> <%A%>"},    // a closing marker in a value does not end the pass
      {"<%a%>", "klein"},       // spans are compared case-sensitively
      {"<%<%A%>", "x"},         // a span ends at the first closing marker after its opening
      {"<%>%>", "y"},           // markers do not overlap: "<%>" is no span
  };
  const ScanCase cases[] = {
      {"<%A%>-<%A%>-<%a%>", "1-1-klein", {"<%A%>", "<%a%>"}},
      {"<%B%> <%C%> <%D%> <%A%>",
       "<%A%> <%C%><%C%> %> <%A%> 1",
       {"<%B%>", "<%C%>", "<%D%>", "<%A%>"}},
      {"x %> <%A%>", "x %> <%A%>", {}},             // closing marker before any opening
      {"%>", "%>", {}},                             // closing marker and no opening
      {"<%A%> %> <%A%>", "1 %> <%A%>", {"<%A%>"}},  // the rest after a stray "%>" stays
      {"<%A%> <%A", "1 <%A", {"<%A%>"}},            // an opening marker without closing
      {"<%<%A%> <%A%>", "x 1", {"<%<%A%>", "<%A%>"}},
      {"<%>%>", "y", {"<%>%>"}},
      {"", "", {}},
  };
  for (const ScanCase& c : cases) {
    std::vector<std::string> asked;
    const std::string filled = FillTags(c.text, [&](std::string_view span) {
      asked.emplace_back(span);
      return values.find(span)->second;
    });
    EXPECT_EQ(filled, c.filled) << c.text;
    EXPECT_EQ(asked, c.asked) << c.text;
  }
}

TEST(TagScan, AnErrorOfALookupEndsThePass) {
  EXPECT_THROW(FillTags("a <%X%> b",
                        [](std::string_view) -> std::string {
                          throw std::runtime_error("Tag nicht gefunden");
                        }),
               std::runtime_error);
}

struct OptionCase {
  const char* referenz;
  TFeldReferenz expected;
};

TEST(Felder, OptionsAreKeywordsOrPlainTextsAndTheLeftmostKeywordWins) {
  const auto with = [](auto change) {
    TFeldReferenz f;
    f.Spalte = "SP";
    change(f);
    return f;
  };
  const OptionCase cases[] = {
      {"<%SP%>", with([](TFeldReferenz&) {})},
      {"<%SP|LENGTH=5|default=k.A.%>", with([](TFeldReferenz& f) {
         f.Laenge = 5;
         f.Default = "k.A.";
       })},
      {"<%SP|DEFAULT=a|DEFAULT=b%>", with([](TFeldReferenz& f) { f.Default = "a"; })},
      {"<%SP|FORMAT=000|FORMAT=0%>", with([](TFeldReferenz& f) { f.Format = "000"; })},
      // The first keyword of the table counts; the rest of the option is its value.
      {"<%SP|DEFAULT=TRUE=x%>", with([](TFeldReferenz& f) { f.Default = "TRUE=x"; })},
      {"<%SP|xTrue=jaY%>", with([](TFeldReferenz& f) { f.TrueText = "xjaY"; })},
      {"<%SP|FORMATDATE=hh:nn|False=nein%>", with([](TFeldReferenz& f) {
         f.FormatDate = "hh:nn";
         f.FalseText = "nein";
       })},
      {"<%SP|bool%>", with([](TFeldReferenz& f) { f.Bool = true; })},
      // One plain text is the NULL text, two are the true and false texts with BOOL.
      {"<%SP|unbekannt%>", with([](TFeldReferenz& f) { f.Default = "unbekannt"; })},
      {"<%SP|DEFAULT=a|b%>", with([](TFeldReferenz& f) { f.Default = "b"; })},
      {"<%SP|Ja|Nein%>", with([](TFeldReferenz& f) { f.Bool = true; })},
      {"<%SP|an|LENGTH=3|aus%>", with([](TFeldReferenz& f) {
         f.TrueText = "an";
         f.FalseText = "aus";
         f.Bool = true;
         f.Laenge = 3;
       })},
      {"<%SP|a|b|c%>", with([](TFeldReferenz&) {})},
      {"<%SP||%>", with([](TFeldReferenz& f) { f.Bool = true, f.TrueText = f.FalseText = ""; })},
      // Quoted options may hold the delimiter.
      {"<%SP|\"DEFAULT=a|b\"%>", with([](TFeldReferenz& f) { f.Default = "a|b"; })},
      {"<%SP|LENGTH= -2%>", with([](TFeldReferenz& f) { f.Laenge = -2; })},
  };
  for (const OptionCase& c : cases) {
    const TFeldReferenz f = ParseFeldReferenz(c.referenz);
    const TFeldReferenz& e = c.expected;
    EXPECT_EQ(f.Spalte, e.Spalte) << c.referenz;
    EXPECT_EQ(f.Laenge, e.Laenge) << c.referenz;
    EXPECT_EQ(f.Default, e.Default) << c.referenz;
    EXPECT_EQ(f.TrueText, e.TrueText) << c.referenz;
    EXPECT_EQ(f.FalseText, e.FalseText) << c.referenz;
    EXPECT_EQ(f.Format, e.Format) << c.referenz;
    EXPECT_EQ(f.FormatDate, e.FormatDate) << c.referenz;
    EXPECT_EQ(f.Bool, e.Bool) << c.referenz;
  }
}

TEST(Felder, AWidthThatIsNoIntegerIsAnError) {
  for (const char* referenz :
       {"<%SP|LENGTH=fünf%>", "<%SP|LENGTH=%>", "<%SP|LENGTH=5 %>", "<%SP|LENGTH=99999999999%>"}) {
    EXPECT_THROW(ParseFeldReferenz(referenz), std::runtime_error) << referenz;
  }
}

// What the connection's escaping does in the server's default mode.
std::string BackslashEscape(std::string_view value) {
  std::string out;
  for (const char c : value) {
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (c == '\'' || c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

struct PlaceCase {
  const char* sql;
  const char* value;
  const char* result;
};

TEST(SqlValue, AValueIsWrittenAsItsPlaceNeeds) {
  const PlaceCase cases[] = {
      {"WHERE A = ", "1 OR 1=1", "WHERE A =  '1 OR 1=1' "},
      {"WHERE A = ", "-12", "WHERE A =  -12 "},
      {"WHERE A = ", "3.5", "WHERE A =  3.5 "},
      {"WHERE A = ", "3.", "WHERE A =  '3.' "},
      {"WHERE A = ", "", "WHERE A =  '' "},
      {"WHERE A = ", "12.345", "WHERE A =  12.345 "},
      {"WHERE A = ", "1e5", "WHERE A =  '1e5' "},
      {"WHERE A = 'x' AND B = ", "5", "WHERE A = 'x' AND B =  5 "},
      {"WHERE A = 'x", "y' OR '1'='1", "WHERE A = 'xy\\' OR \\'1\\'=\\'1"},
      {"WHERE A = 'it''s ", "a\\", "WHERE A = 'it''s a\\\\"},
      {"WHERE A = 'C:\\", "'", "WHERE A = 'C:\\\\\\'"},  // the pending backslash gets its pair
      {"WHERE A = \"x", "y\" OR \"1\"=\"1", "WHERE A = \"xy\"\" OR \"\"1\"\"=\"\"1"},
      {"WHERE A = \"x", "\"", "WHERE A = \"x\"\""},
      {"SELECT `x", "a` FROM T; `", "SELECT `xa`` FROM T; ``"},
      {"SELECT 1 -- ", "\nOR 1=1", "SELECT 1 -- "},
      {"SELECT 1 # a", "\nOR 1=1", "SELECT 1 # a"},
      {"SELECT 1 /* ", "*/ OR 1=1", "SELECT 1 /* "},
      {"SELECT 1 /* c */ WHERE A = ", "x", "SELECT 1 /* c */ WHERE A =  'x' "},
      {"SELECT 1 -- c\nWHERE A = ", "x", "SELECT 1 -- c\nWHERE A =  'x' "},
      {"WHERE A = 'x'", "y", "WHERE A = 'x' 'y' "},  // never joined with the quote before it
  };
  for (const PlaceCase& c : cases) {
    std::string sql = c.sql;
    AppendSqlValue(sql, c.value, BackslashEscape);
    EXPECT_EQ(sql, c.result) << c.sql << " + " << c.value;
  }
}

}  // namespace
}  // namespace hw
