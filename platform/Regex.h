// Perl-compatible regular expressions (PCRE2, UTF-8) with the options every rule file of the
// system uses: case-sensitive, neither multi-line nor dot-all, and no empty match ever counts.
// A pattern that can only match the empty text therefore never matches, and a replacement never
// inserts text at an empty match.
//
// Every call runs under PCRE2's match and heap limits and a time budget of one second, so a
// pattern with catastrophic backtracking fails that one call with TRegexError instead of
// stalling the event loop.
// Subjects may hold NUL bytes and invalid UTF-8: an invalid byte sequence is never part of a
// match (it acts as a barrier) and is copied unchanged by ReplaceAll.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hw {

// An invalid pattern (PCRE2's message and the offset in the pattern), or a search that exceeded
// the limits (PCRE2's message) or the time budget.
class TRegexError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One compiled pattern. Immutable after construction; the const methods may be called from
// several threads at once.
class TRegex {
 public:
  // Throws TRegexError when `pattern` is not a valid pattern (this includes invalid UTF-8).
  explicit TRegex(std::string_view pattern);
  ~TRegex();
  TRegex(const TRegex&) = delete;
  TRegex& operator=(const TRegex&) = delete;

  const std::string& Pattern() const { return sPattern; }

  // True when the pattern matches a non-empty part of `text`.
  bool Matches(std::string_view text) const;

  // `text` with every non-empty match replaced, left to right, matches never overlapping.
  // In `replacement`, "$n" and "\n" (n a group number, 0 the whole match, up to two digits when
  // the pattern has that many groups) insert that group, empty when it did not take part;
  // "$$" and "\$" insert "$", "\\" inserts "\". Any other "$" or "\" is copied as it is.
  std::string ReplaceAll(std::string_view text, std::string_view replacement) const;

 private:
  struct TCode;
  std::string sPattern;
  std::unique_ptr<TCode> oCode;
};

// The compiled form of `pattern` from a bounded cache of the calling thread (keyed by the
// pattern text), compiled on first use. Throws TRegexError like the constructor.
std::shared_ptr<const TRegex> CompiledRegex(std::string_view pattern);

}  // namespace hw
