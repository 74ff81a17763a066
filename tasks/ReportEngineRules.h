// What sets the two protocol engines apart: TQANReportEngineSimple (the task runner's) and the
// legacy TReportEngine. Everything not in this record is the same code.
#pragma once

#include <string_view>

namespace hw {

struct TReportEngineRules {
  // Reads PROTOKOLL of the protocol named :NAME.
  std::string_view ProtokollQuery;
};

// The task runner's engine finds a protocol by its name in any letter case.
inline constexpr TReportEngineRules kReportEngineSimpleRules{
    "SELECT PROTOKOLL FROM PROTOKOLLE WHERE LOWER(NAME) = LOWER(:NAME)"};

// The legacy engine compares the name as the database compares texts (its collation).
inline constexpr TReportEngineRules kReportEngineLegacyRules{
    "SELECT PROTOKOLL FROM PROTOKOLLE WHERE NAME = :NAME"};

}  // namespace hw
