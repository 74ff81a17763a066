// The legacy protocol template engine, used by the legacy task runner: the engine of
// tasks/QANReportEngineSimple.h with the legacy rules of tasks/ReportEngineRules.h (a protocol is
// found by its name as the database compares texts).
#pragma once

#include "tasks/QANReportEngineSimple.h"

namespace hw {

class TReportEngine : public TQANReportEngineSimple {
 public:
  // Opens nothing; every query goes to k.Database. `k` must outlive the engine.
  explicit TReportEngine(TKontext& k);
};

}  // namespace hw
