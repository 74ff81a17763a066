/*
 * Tests the rewrite of named placeholders into positional ? markers together with their names in
 * order, and the parameter list TParams with its case-insensitive names and its value variant.
 */
#include "takeover/Params.h"
#include "takeover/SqlParams.h"

#include <gtest/gtest.h>

namespace hw {
namespace {

struct RewriteCase {
  const char* sql;
  const char* text;
  std::vector<std::string> names;
};

// A name must start with a letter or underscore after a single colon: :=, :: and :1 stay as they
// are. Nothing inside quotes, backticks or comments, or after an unclosed quote or comment, is
// replaced. Names keep their case and are listed once per occurrence, as enr and Enr show.
TEST(SqlParams, RewritesPlaceholdersOutsideLiteralsAndComments) {
  const RewriteCase cases[] = {
      {"SELECT * FROM T WHERE A=:enr AND B = :Enr",
       "SELECT * FROM T WHERE A=? AND B = ?",
       {"enr", "Enr"}},
      {"UPDATE T SET X=:x_1,Y=:_y", "UPDATE T SET X=?,Y=?", {"x_1", "_y"}},
      {"SELECT ':no', \":no\", `:no` FROM T WHERE A=:yes",
       "SELECT ':no', \":no\", `:no` FROM T WHERE A=?",
       {"yes"}},
      {"SELECT 'it''s :no' , 'a\\':no' FROM T WHERE A=:yes",
       "SELECT 'it''s :no' , 'a\\':no' FROM T WHERE A=?",
       {"yes"}},
      {"SELECT 1 -- :no\n, :a # :no\n/* :no */ FROM T",
       "SELECT 1 -- :no\n, ? # :no\n/* :no */ FROM T",
       {"a"}},
      {"SELECT 5--:a", "SELECT 5--?", {"a"}},  // "--" without a blank is minus minus
      {"SET @v:=1, @w = a::b, c = :1", "SET @v:=1, @w = a::b, c = :1", {}},
      {"SELECT ':unterminated", "SELECT ':unterminated", {}},
      {"SELECT 1 /* open :x", "SELECT 1 /* open :x", {}},
      {"", "", {}},
      {":a", "?", {"a"}},
      {"x:", "x:", {}},
  };
  for (const RewriteCase& c : cases) {
    const TRewrittenSql r = RewriteNamedParams(c.sql);
    EXPECT_EQ(r.Text, c.text) << c.sql;
    EXPECT_EQ(r.Names, c.names) << c.sql;
  }
}

}  // namespace
}  // namespace hw

namespace hw {
namespace {

// Set on an existing name in another case replaces the value at its place and keeps the first
// spelling. A const char* argument becomes the string alternative rather than converting to bool.
TEST(Params, NamesIgnoreCaseAndTextLiteralsStayText) {
  TParams p{{"Enr", "4711"}, {"ALARM", true}};
  p.Set("ENR", std::int64_t{42});  // replaces, keeps the place
  p.Set("neu", 1.5);
  ASSERT_EQ(p.Items().size(), 3u);
  EXPECT_EQ(p.Items()[0].first, "Enr");
  EXPECT_EQ(std::get<std::int64_t>(*p.Find("enr")), 42);
  EXPECT_TRUE(std::holds_alternative<bool>(*p.Find("Alarm")));
  EXPECT_EQ(p.Find("fehlt"), nullptr);
  EXPECT_TRUE(std::holds_alternative<std::string>(TValue("text")));  // not bool
}

}  // namespace
}  // namespace hw
