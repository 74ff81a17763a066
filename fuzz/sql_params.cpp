// Fuzzes the ":name" rewriting of statement texts. Whatever the text, a rewrite only swaps each
// placeholder for "?" (so the length shrinks by exactly the names' lengths), and rewriting the
// result finds no placeholder any more: literals and comments are recognised the same way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "takeover/SqlParams.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view sql(reinterpret_cast<const char*>(data), size);
  const hw::TRewrittenSql once = hw::RewriteNamedParams(sql);
  std::size_t nameChars = 0;
  for (const std::string& name : once.Names) {
    if (name.empty()) std::abort();
    nameChars += name.size();  // each ":name" became one "?"
  }
  if (once.Text.size() != sql.size() - nameChars) std::abort();
  const hw::TRewrittenSql twice = hw::RewriteNamedParams(once.Text);
  if (!twice.Names.empty() || twice.Text != once.Text) std::abort();
  return 0;
}
