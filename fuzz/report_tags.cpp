// Fuzzes the one-pass marker scan of the protocol templates and the placement of values in
// administrators' queries, with arbitrary templates and span values (markers included):
// - which spans the scan finds does not depend on their values: it asks for the same spans in
//   the same order whatever the values hold, and for each distinct span once;
// - a span whose value is its own text leaves the template unchanged (nothing is scanned again,
//   so even this value ends the pass);
// - the filled text is exactly as long as the template with every occurrence of a span replaced;
// - in a query, values cannot change the statement: the ":name" placeholders that the statement
//   lexer finds in the filled query are the same as with harmless values in their places.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/Check.h"
#include "takeover/SqlParams.h"
#include "tasks/SqlValue.h"
#include "tasks/TagScan.h"

namespace {

using hw::fuzz::Check;

// What the connection's escaping does in the server's default mode.
std::string BackslashEscape(std::string_view value) {
  std::string out;
  for (const char c : value) {
    switch (c) {
      case '\0':
        out += "\\0";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\x1a':
        out += "\\Z";
        break;
      case '\'':
      case '"':
      case '\\':
        out += '\\';
        out += c;
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The value with every character that cannot be part of a plain number replaced by 'a': it is
// placed the same way, but holds nothing that could change a statement.
std::string Harmless(std::string_view value) {
  std::string out(value);
  for (char& c : out) {
    if ((c < '0' || c > '9') && c != '-' && c != '.') c = 'a';
  }
  return out;
}

struct TRun {
  std::string Filled;
  std::vector<std::string> Asked;
};

TRun Fill(std::string_view text, const std::function<std::string(std::string_view)>& value,
          const hw::TInsertValue& insert) {
  TRun run;
  run.Filled = hw::FillTags(
      text,
      [&](std::string_view span) {
        run.Asked.emplace_back(span);
        return value(span);
      },
      insert);
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<std::string> values(in.ConsumeIntegralInRange<std::size_t>(1, 6));
  for (std::string& v : values) v = in.ConsumeRandomLengthString(48);
  const std::string text = in.ConsumeRemainingBytesAsString();
  const auto valueOf = [&values](std::string_view span) {
    return values[std::hash<std::string_view>{}(span) % values.size()];
  };
  const auto append = [](std::string& out, std::string_view v) { out.append(v); };

  std::map<std::string, std::size_t, std::less<>> occurrences;
  const TRun identity = Fill(
      text, [](std::string_view span) { return std::string(span); },
      [&](std::string& out, std::string_view v) {
        ++occurrences[std::string(v)];
        out.append(v);
      });
  Check(identity.Filled == text);
  Check(std::set<std::string>(identity.Asked.begin(), identity.Asked.end()).size() ==
        identity.Asked.size());

  const TRun filled = Fill(text, valueOf, append);
  Check(filled.Asked == identity.Asked);
  std::size_t length = text.size();
  for (const auto& [span, count] : occurrences) {
    length = length - count * span.size() + count * valueOf(span).size();
  }
  Check(filled.Filled.size() == length);

  const auto sql = [](std::string& out, std::string_view v) {
    hw::AppendSqlValue(out, v, BackslashEscape);
  };
  const TRun query = Fill(text, valueOf, sql);
  const TRun harmless = Fill(
      text, [&](std::string_view span) { return Harmless(valueOf(span)); }, sql);
  Check(query.Asked == identity.Asked);
  Check(hw::RewriteNamedParams(query.Filled).Names ==
        hw::RewriteNamedParams(harmless.Filled).Names);
  return 0;
}
