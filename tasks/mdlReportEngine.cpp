// The legacy protocol template engine.
#include "tasks/mdlReportEngine.h"

namespace hw {

TReportEngine::TReportEngine(TKontext& k) : TQANReportEngineSimple(k, kReportEngineLegacyRules) {}

}  // namespace hw
