// PCRE2 behind TRegex: compile options, match limits, the no-empty-match rule, the expansion of
// replacement texts, and the per-thread cache of compiled patterns.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "platform/Regex.h"

#include <pcre2.h>

#include <unordered_map>
#include <variant>
#include <vector>

namespace hw {
namespace {

// Matching steps per start position; catastrophic backtracking reaches this within a few
// hundred milliseconds, ordinary rules on alarm texts stay far below it.
constexpr std::uint32_t kMatchLimit = 1'000'000;
// Backtracking memory of one match, in KiB.
constexpr std::uint32_t kHeapLimitKiB = 64 * 1024;
// Machine stack of JIT-compiled matching, per thread; a match that needs more runs again in the
// interpreter, which is bounded by the heap limit instead.
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMax = 1024 * 1024;
// Compiled patterns kept per thread; a rule set larger than this still works, it only compiles
// again after the cache has been emptied.
constexpr std::size_t kCacheSize = 1000;

std::string ErrorText(int code) {
  PCRE2_UCHAR buffer[256];
  const int n = pcre2_get_error_message(code, buffer, sizeof buffer);
  if (n < 0) return "PCRE2 error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

// Patterns reach error messages and the log; a huge one is cut.
std::string Quoted(std::string_view pattern) {
  constexpr std::size_t kShown = 200;
  if (pattern.size() <= kShown) return "\"" + std::string(pattern) + "\"";
  return "\"" + std::string(pattern.substr(0, kShown)) + "...\"";
}

// A replacement text split into literal pieces and group references.
using TPiece = std::variant<std::string, std::uint32_t>;

std::vector<TPiece> ParseReplacement(std::string_view r, std::uint32_t groups) {
  std::vector<TPiece> pieces;
  std::string literal;
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  for (std::size_t i = 0; i < r.size(); ++i) {
    const char c = r[i];
    const char next = i + 1 < r.size() ? r[i + 1] : '\0';
    if ((c == '$' || c == '\\') && i + 1 < r.size() && isDigit(next)) {
      std::uint32_t group = static_cast<std::uint32_t>(next - '0');
      ++i;
      if (i + 1 < r.size() && isDigit(r[i + 1])) {
        const std::uint32_t two = group * 10 + static_cast<std::uint32_t>(r[i + 1] - '0');
        if (two <= groups) {
          group = two;
          ++i;
        }
      }
      if (!literal.empty()) pieces.emplace_back(std::move(literal));
      literal.clear();
      pieces.emplace_back(group);
    } else if ((c == '$' || c == '\\') && next == '$') {
      literal += '$';
      ++i;
    } else if (c == '\\' && next == '\\') {
      literal += '\\';
      ++i;
    } else {
      literal += c;
    }
  }
  if (!literal.empty()) pieces.emplace_back(std::move(literal));
  return pieces;
}

pcre2_jit_stack* ThreadJitStack(void*) {
  struct TStack {
    pcre2_jit_stack* stack = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
    ~TStack() { pcre2_jit_stack_free(stack); }
  };
  thread_local TStack stack;
  return stack.stack;  // null (no memory) makes PCRE2 use its small default stack
}

struct TMatchDataDeleter {
  void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};
using TMatchData = std::unique_ptr<pcre2_match_data, TMatchDataDeleter>;

}  // namespace

struct TRegex::TCode {
  pcre2_code* code = nullptr;
  pcre2_match_context* context = nullptr;
  std::uint32_t groups = 0;

  ~TCode() {
    pcre2_match_context_free(context);
    pcre2_code_free(code);
  }

  TMatchData NewMatchData() const {
    TMatchData data(pcre2_match_data_create_from_pattern(code, nullptr));
    if (!data) throw std::bad_alloc();
    return data;
  }

  // Finds the next non-empty match at or after `start`; false when there is none.
  bool Next(std::string_view text, std::size_t start, pcre2_match_data* data,
            std::string_view pattern) const {
    const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    int rc = pcre2_match(code, subject, text.size(), start, PCRE2_NOTEMPTY, data, context);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
      rc = pcre2_match(code, subject, text.size(), start, PCRE2_NOTEMPTY | PCRE2_NO_JIT, data,
                       context);
    }
    if (rc >= 0) return true;
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    throw TRegexError("Fehler beim Anwenden des regulären Ausdrucks " + Quoted(pattern) + ": " +
                      ErrorText(rc));
  }
};

TRegex::TRegex(std::string_view pattern) : sPattern(pattern), oCode(std::make_unique<TCode>()) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  oCode->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                              PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
  if (!oCode->code) {
    throw TRegexError("Fehler im regulären Ausdruck " + Quoted(pattern) + ": " + ErrorText(error) +
                      " (Position " + std::to_string(offset) + ")");
  }
  // Without JIT support (or memory for it) the interpreter matches instead.
  pcre2_jit_compile(oCode->code, PCRE2_JIT_COMPLETE);
  pcre2_pattern_info(oCode->code, PCRE2_INFO_CAPTURECOUNT, &oCode->groups);
  oCode->context = pcre2_match_context_create(nullptr);
  if (!oCode->context) throw std::bad_alloc();
  pcre2_set_match_limit(oCode->context, kMatchLimit);
  pcre2_set_heap_limit(oCode->context, kHeapLimitKiB);
  pcre2_jit_stack_assign(oCode->context, ThreadJitStack, nullptr);
}

TRegex::~TRegex() = default;

bool TRegex::Matches(std::string_view text) const {
  const TMatchData data = oCode->NewMatchData();
  return oCode->Next(text, 0, data.get(), sPattern);
}

std::string TRegex::ReplaceAll(std::string_view text, std::string_view replacement) const {
  const TMatchData data = oCode->NewMatchData();
  if (!oCode->Next(text, 0, data.get(), sPattern)) return std::string(text);

  const std::vector<TPiece> pieces = ParseReplacement(replacement, oCode->groups);
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  do {
    out.append(text.substr(copied, ovector[0] - copied));
    for (const TPiece& piece : pieces) {
      if (const auto* literal = std::get_if<std::string>(&piece)) {
        out += *literal;
      } else {
        const std::uint32_t g = std::get<std::uint32_t>(piece);
        if (g <= oCode->groups && ovector[2 * g] != PCRE2_UNSET) {
          out.append(text.substr(ovector[2 * g], ovector[2 * g + 1] - ovector[2 * g]));
        }
      }
    }
    // PCRE2_NOTEMPTY makes every match end after it starts, so the search always moves on.
    copied = ovector[1];
  } while (copied < text.size() && oCode->Next(text, copied, data.get(), sPattern));
  out.append(text.substr(copied));
  return out;
}

std::shared_ptr<const TRegex> CompiledRegex(std::string_view pattern) {
  thread_local std::unordered_map<std::string, std::shared_ptr<const TRegex>> cache;
  const std::string key(pattern);
  if (const auto it = cache.find(key); it != cache.end()) return it->second;
  auto compiled = std::make_shared<const TRegex>(pattern);
  if (cache.size() >= kCacheSize) cache.clear();
  cache.emplace(key, compiled);
  return compiled;
}

}  // namespace hw
