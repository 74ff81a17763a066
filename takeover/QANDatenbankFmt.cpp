// The two column readers that format with the regional number and date-time patterns.
#include "platform/FormatSettings.h"
#include "takeover/QANDatenbank.h"

namespace hw {

std::string FieldAsIntegerFmt(const TResultSet& rs, std::string_view column,
                              std::string_view pattern, std::string_view def) {
  const TField& f = rs.FieldByName(column);
  if (f.IsNull()) return std::string(def);
  return FormatFloat(pattern, f.AsInteger(), GermanFormatSettings());
}

std::string FieldAsDateTimeFmt(const TResultSet& rs, std::string_view column,
                               std::string_view pattern, std::string_view def) {
  const TField& f = rs.FieldByName(column);
  if (f.IsNull()) return std::string(def);
  return FormatDateTime(pattern, f.AsDateTime(), GermanFormatSettings());
}

}  // namespace hw
