// PCRE2 behind TRegex: compile options, match limits, the no-empty-match rule, the expansion of
// replacement texts, and the per-thread cache of compiled patterns.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "platform/Regex.h"

#include <pcre2.h>

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <variant>
#include <vector>

namespace hw {
namespace {

// Matching steps per start position: exponential backtracking reaches it within milliseconds,
// ordinary rules on alarm texts stay far below it.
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
  pcre2_match_context* context = nullptr;  // the limits; copied for every search
  std::uint32_t groups = 0;

  ~TCode() {
    pcre2_match_context_free(context);
    pcre2_code_free(code);
  }
};

namespace {

// One search through one text, for one call of Matches or ReplaceAll. PCRE2's match limit counts
// per start position, so a pattern that stays just below it at every position of a long text
// could still take minutes. The search therefore hands PCRE2 the start positions in windows
// (the offset limit) and checks the time budget of the whole call after each.
class TSearch {
 public:
  TSearch(const pcre2_code* code, pcre2_match_context* limits, std::string_view text,
          std::string_view pattern)
      : code_(code),
        text_(text),
        pattern_(pattern),
        data_(pcre2_match_data_create_from_pattern(code, nullptr)),
        context_(pcre2_match_context_copy(limits)),
        deadline_(std::chrono::steady_clock::now() + kTimeBudget) {
    if (!data_ || !context_) throw std::bad_alloc();
  }
  ~TSearch() { pcre2_match_context_free(context_); }
  TSearch(const TSearch&) = delete;
  TSearch& operator=(const TSearch&) = delete;

  // Finds the next non-empty match that starts at or after `start`; false when there is none.
  bool Next(std::size_t start) {
    std::size_t window = kFirstWindow;
    for (std::size_t from = start; from < text_.size();
         from += window, window = NextWindow(window)) {
      // Start at a character, not inside one.
      while (from < text_.size() && (static_cast<unsigned char>(text_[from]) & 0xC0) == 0x80) {
        ++from;
      }
      // Checked before every call, also between the matches of one replacement.
      if (std::chrono::steady_clock::now() > deadline_) {
        Fail("Zeitlimit von " + std::to_string(kTimeBudget.count()) + " ms überschritten");
      }
      pcre2_set_offset_limit(context_, from + window - 1);
      const int rc = Match(from);
      if (rc >= 0) return true;
      if (rc != PCRE2_ERROR_NOMATCH) Fail(ErrorText(rc));
    }
    return false;
  }

  const PCRE2_SIZE* Ovector() const { return pcre2_get_ovector_pointer(data_.get()); }

 private:
  static constexpr std::chrono::milliseconds kTimeBudget{1000};
  // Start positions per call of pcre2_match: small first, so that an early match costs one
  // call, and bounded, so that the time is checked often enough.
  static constexpr std::size_t kFirstWindow = 256;
  static constexpr std::size_t kMaxWindow = 4096;
  static std::size_t NextWindow(std::size_t w) { return std::min(2 * w, kMaxWindow); }

  int Match(std::size_t from) {
    const auto subject = reinterpret_cast<PCRE2_SPTR>(text_.data());
    const int rc =
        pcre2_match(code_, subject, text_.size(), from, PCRE2_NOTEMPTY, data_.get(), context_);
    if (rc != PCRE2_ERROR_JIT_STACKLIMIT) return rc;
    return pcre2_match(code_, subject, text_.size(), from, PCRE2_NOTEMPTY | PCRE2_NO_JIT,
                       data_.get(), context_);
  }

  [[noreturn]] void Fail(const std::string& why) const {
    throw TRegexError("Fehler beim Anwenden des regulären Ausdrucks " + Quoted(pattern_) + ": " +
                      why);
  }

  const pcre2_code* code_;
  std::string_view text_;
  std::string_view pattern_;
  TMatchData data_;
  pcre2_match_context* context_;
  std::chrono::steady_clock::time_point deadline_;
};

}  // namespace

TRegex::TRegex(std::string_view pattern) : sPattern(pattern), oCode(std::make_unique<TCode>()) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  oCode->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                              PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_USE_OFFSET_LIMIT, &error,
                              &offset, nullptr);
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
  TSearch search(oCode->code, oCode->context, text, sPattern);
  return search.Next(0);
}

std::string TRegex::ReplaceAll(std::string_view text, std::string_view replacement) const {
  TSearch search(oCode->code, oCode->context, text, sPattern);
  if (!search.Next(0)) return std::string(text);

  const std::vector<TPiece> pieces = ParseReplacement(replacement, oCode->groups);
  const PCRE2_SIZE* ovector = search.Ovector();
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
  } while (copied < text.size() && search.Next(copied));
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
