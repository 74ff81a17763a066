// The journal's records: line format, decisions and bounds.
#include "intake/JournalRecords.h"

#include <openssl/evp.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace hw {
namespace {

// The state words on disk; ParseLine accepts no other first field.
constexpr std::string_view kBegun = "begonnen";
constexpr std::string_view kWriting = "schreibt";
constexpr std::string_view kEvaluated = "ausgewertet";
// Lower-case digits only, which HexValue and IsHash rely on.
constexpr char kHexDigits[] = "0123456789abcdef";

// Tab (0x09) and LF (0x0A) become \x09 and \x0a, so no scope or name can split a field or a line;
// "a\tb" is written as a\x09b, and a backslash as two.
std::string Escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (u < 0x20 || u == 0x7F) {
      out += "\\x";
      out += kHexDigits[u >> 4];
      out += kHexDigits[u & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

// Upper-case digits are rejected, as Escape and ContentHash never produce them.
std::optional<int> HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return std::nullopt;
}

// The text Escape made, or none when `text` is not such a text.
std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // A doubled backslash is one backslash; a single backslash must start \xHH.
    if (i + 1 < text.size() && text[i + 1] == '\\') {
      out += '\\';
      i += 1;
      continue;
    }
    // Needs the three characters after the backslash: "\x4" at the end of a field fails here,
    // since i + 3 reaches the size.
    if (i + 3 >= text.size() || text[i + 1] != 'x') return std::nullopt;
    const auto high = HexValue(text[i + 2]);
    const auto low = HexValue(text[i + 3]);
    if (!high || !low) return std::nullopt;
    out += static_cast<char>(*high * 16 + *low);
    i += 3;
  }
  return out;
}

// 64 digits: the SHA-256 hex length of ContentHash.
bool IsHash(std::string_view text) {
  return text.size() == 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return HexValue(c).has_value(); });
}

std::optional<TJournalRecord> ParseLine(std::string_view line) {
  std::vector<std::string_view> fields;
  // Splits at every tab; for the last field `tab` is npos, and substr takes the rest, so "a\tb\t"
  // gives three fields, the last one empty.
  for (std::size_t start = 0;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  // Exactly four fields: state, scope, name, hash; a CR left before the LF makes the hash 65
  // characters and the line unreadable.
  if (fields.size() != 4 || !IsHash(fields[3])) return std::nullopt;
  TJournalRecord record;
  if (fields[0] == kEvaluated) {
    record.state = TJournalState::Evaluated;
  } else if (fields[0] == kWriting) {
    record.state = TJournalState::Writing;
  } else if (fields[0] != kBegun) {
    return std::nullopt;
  }
  auto scope = Unescape(fields[1]);
  auto name = Unescape(fields[2]);
  if (!scope || !name) return std::nullopt;
  record.scope = std::move(*scope);
  record.name = std::move(*name);
  record.hash = std::string(fields[3]);
  return record;
}

}  // namespace

std::string ContentHash(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // EVP_Digest returns 1 on success; SHA-256 gives 32 bytes, so 64 hex digits. The throw is caught
  // in TJournal::Begin.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 konnte nicht berechnet werden");
  }
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHexDigits[digest[i] >> 4];
    hex += kHexDigits[digest[i] & 0xF];
  }
  return hex;
}

TJournalRecords TJournalRecords::Parse(std::string_view bytes, std::size_t& unreadable) {
  TJournalRecords result;
  unreadable = 0;
  // A final LF leaves nothing behind it, so it counts no empty line; an empty line inside the file
  // does count as unreadable.
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::string_view line = bytes.substr(0, end);
    // A last line without LF is still parsed.
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
    if (auto record = ParseLine(line)) {
      result.records_.push_back(std::move(*record));
    } else {
      ++unreadable;
    }
  }
  return result;
}

std::string TJournalRecords::Bytes() const {
  std::string bytes;
  for (const TJournalRecord& r : records_) {
    bytes += r.state == TJournalState::Evaluated ? kEvaluated
             : r.state == TJournalState::Writing ? kWriting
                                                 : kBegun;
    bytes += '\t' + Escape(r.scope) + '\t' + Escape(r.name) + '\t' + r.hash + '\n';
  }
  return bytes;
}

TJournalDecision TJournalRecords::Decide(std::string_view scope, std::string_view name,
                                         std::string_view hash) const {
  // Only a record with the same hash decides; the first such record wins if the file holds
  // several. A changed content under a known name yields Evaluate.
  for (const TJournalRecord& r : records_) {
    if (r.scope == scope && r.name == name && r.hash == hash) {
      switch (r.state) {
        case TJournalState::Begun:
          return TJournalDecision::Repeat;
        case TJournalState::Writing:
          return TJournalDecision::Interrupted;
        case TJournalState::Evaluated:
          return TJournalDecision::Evaluated;
      }
    }
  }
  return TJournalDecision::Evaluate;
}

std::vector<TJournalRecord> TJournalRecords::Begin(std::string scope, std::string name,
                                                   std::string hash) {
  // Removes every record of this scope and name, so the item has exactly one record afterwards.
  Done(scope, name);
  records_.push_back({TJournalState::Begun, std::move(scope), std::move(name), std::move(hash)});
  std::vector<TJournalRecord> dropped;
  // The oldest records go from the front; the new record at the back always stays. Parse sets no
  // bound, so a loaded file of 1003 records drops four here.
  if (records_.size() > kMaxRecords) {
    const auto excess = static_cast<std::ptrdiff_t>(records_.size() - kMaxRecords);
    dropped.assign(records_.begin(), records_.begin() + excess);
    records_.erase(records_.begin(), records_.begin() + excess);
  }
  return dropped;
}

void TJournalRecords::Mark(std::string_view scope, std::string_view name, TJournalState state) {
  for (TJournalRecord& r : records_) {
    // Every record of the scope and name is marked, whatever its hash.
    if (r.scope == scope && r.name == name) r.state = state;
  }
}

void TJournalRecords::Done(std::string_view scope, std::string_view name) {
  std::erase_if(records_,
                [&](const TJournalRecord& r) { return r.scope == scope && r.name == name; });
}

void TJournalRecords::KeepOnly(std::string_view scope,
                               const std::set<std::string, std::less<>>& present) {
  std::erase_if(records_, [&](const TJournalRecord& r) {
    // Records of other scopes are never touched.
    return r.scope == scope && !present.contains(r.name);
  });
}

}  // namespace hw
