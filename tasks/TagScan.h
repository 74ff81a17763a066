// The one pass over "<%" ... "%>" spans that both levels of the protocol templates share: tags in
// protocol texts and administrators' queries, field references in the line templates of a tag.
// A pure function: the caller says what a span stands for and how its value goes into the text.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace hw {

// The value of a span, given with its markers ("<%NAME%>").
using TTagValue = std::function<std::string(std::string_view span)>;
// Appends a span's value to the text built so far.
using TInsertValue = std::function<void(std::string& out, std::string_view value)>;

// Fills `text` in one pass from left to right. A span runs from an opening marker "<%" to the
// next closing marker "%>" after it; its value replaces it. The pass ends where the rest of the
// text holds no opening marker, or no closing marker after it, or a closing marker before the
// first opening one: that rest is copied as it stands. `valueOf` is asked once per distinct span
// text (compared case-sensitively), and every occurrence gets that value. Inserted values are
// never scanned again, so markers inside them stay as they are and the pass always ends.
// Exceptions of `valueOf` and `insert` reach the caller.
std::string FillTags(std::string_view text, const TTagValue& valueOf, const TInsertValue& insert);

// The same, each value appended as it is.
std::string FillTags(std::string_view text, const TTagValue& valueOf);

}  // namespace hw
