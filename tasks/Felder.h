// The row level of the protocol templates: field references "<%COLUMN%>" and
// "<%COLUMN|option|...%>" in a tag's line template, filled from one row of the tag's query.
#pragma once

#include <string>
#include <string_view>

#include "takeover/ResultSet.h"

namespace hw {

// A field reference taken apart, every option at its default unless the reference sets it.
struct TFeldReferenz {
  std::string Spalte;                              // found in the row without regard to case
  int Laenge = -1;                                 // LENGTH=: width in characters, <= 0 none
  std::string Default;                             // DEFAULT=: text for NULL
  std::string TrueText = "Ja";                     // TRUE=
  std::string FalseText = "Nein";                  // FALSE=
  std::string Format = "0,0";                      // FORMAT=: number pattern
  std::string FormatDate = "DD.MM.YYYY HH:NN:SS";  // FORMATDATE=: date-time pattern
  bool Bool = false;                               // BOOL: a number rendered as true or false
};

// Takes a reference apart (markers included). The column is the text up to the first "|"; the
// options after it are split like SplitDelimited with "|" (a quoted option may hold "|"). An
// option is a keyword option when, upper-cased, it contains one of LENGTH=, DEFAULT=, TRUE=,
// FALSE=, FORMAT=, FORMATDATE=, BOOL (the first of them in this order counts); its value is the
// option without that keyword. Options are taken from the last to the first, so the leftmost of
// two equal keywords wins. Of the other (plain) options, exactly one is the NULL text and exactly
// two are the true and false texts with BOOL in force; any other number of them has no effect.
// Throws std::runtime_error when the LENGTH= value is no decimal integer.
TFeldReferenz ParseFeldReferenz(std::string_view referenz);

// The column's value in the current row of `row`, rendered by its kind:
// - 32-bit integer or double: with BOOL the true text when the value taken as integer is greater
//   than 0, else (and for NULL) the false text; without BOOL the value taken as integer (a half
//   rounded to the even neighbour) in the number pattern, NULL as the empty text;
// - date and time (DATETIME, TIMESTAMP): in the date-time pattern, NULL as the DEFAULT text;
// - every other kind (texts, 64-bit integers, FLOAT, DECIMAL, DATE, TIME): the value's text, NULL
//   as the DEFAULT text, cut or padded with blanks on the right to the width when there is one.
// Throws std::runtime_error for a column the row lacks or a value that does not convert, and
// std::invalid_argument for a number pattern (FORMAT=) that cannot be used.
std::string RenderFeld(const TResultSet& row, const TFeldReferenz& feld);

// The line template with every field reference filled from the current row of `row` (one pass,
// see FillTags: rendered values are never scanned again).
std::string ReplaceFelder(std::string_view felder, const TResultSet& row);

}  // namespace hw
