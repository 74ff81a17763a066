// The protocol template engine: turns a protocol template of PROTOKOLLE, whose tags are defined in
// PROTOKOLL_TAGS, into text for one incident. A tag "<%...%>" stands for the rows of its TABLE
// (an administrator's query, or the incident's own EINSAETZE row when TABLE holds no SELECT),
// each filled into its FELDER line template (tasks/Felder.h). "<%EINSATZNUMMER%>" in any letter
// case is the incident number. Tags inside TABLE queries are filled as well, nesting at most four
// levels deep.
//
// Every scan is one pass from left to right (tasks/TagScan.h): data that lands in a protocol is
// never read as template again, and a value that holds markers cannot make the engine loop.
// Values that land in an administrator's query are written so that they cannot change it
// (tasks/SqlValue.h); the query runs otherwise as written and is never repeated.
//
// The legacy engine TReportEngine (tasks/mdlReportEngine.h) is this class with the rules of
// tasks/ReportEngineRules.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "takeover/Kontext.h"
#include "tasks/ReportEngineRules.h"
#include "tasks/TagScan.h"

namespace hw {

class TQANReportEngineSimple {
 public:
  // Opens nothing; every query goes to k.Database. `k` must outlive the engine.
  explicit TQANReportEngineSimple(TKontext& k)
      : TQANReportEngineSimple(k, kReportEngineSimpleRules) {}
  TQANReportEngineSimple(const TQANReportEngineSimple&) = delete;
  TQANReportEngineSimple& operator=(const TQANReportEngineSimple&) = delete;

  // The protocol named `name`, filled for the incident. Throws std::runtime_error with the
  // German message when the protocol ("Report "NAME" konnte nicht gefunden werden."), the
  // incident ("Einsatz "NR" konnte nicht gefunden werden.") or a tag ("Tag "<%X%>" nicht
  // gefunden") is unknown, when tags nest more than four levels ("Maximale Rekursionstiefe
  // überschritten!"), for a field reference to a column the row lacks or a LENGTH= that is no
  // integer; std::invalid_argument for a FORMAT= number pattern that cannot be used;
  // TDatabaseError when a query fails.
  std::string GenerateProtokoll(std::string_view name, std::int32_t einsatzNummer);

  // `sReport` filled for the incident as a protocol text; fails as GenerateProtokoll.
  std::string ReplaceTagsStd(std::string_view sReport, std::int32_t einsatzNummer);

  // Writes the protocol into `dateiname` (relative to the program folder), Windows-1252 with a
  // final CR LF, creating missing folders ("Verzeichnis konnte nicht erstellt werden." when that
  // fails). The file is replaced only when the protocol was generated: after any failure an
  // existing file is left as it was.
  void SaveProtokoll(std::string_view name, const std::filesystem::path& dateiname,
                     std::int32_t einsatzNummer);

 protected:
  TQANReportEngineSimple(TKontext& k, const TReportEngineRules& rules) : k_(k), rules_(rules) {}

 private:
  void CheckEinsatz() const;
  std::string ReplaceTags(std::string_view text, int depth, const TInsertValue& insert);
  std::string ExpandTag(std::string_view tag, int depth);
  std::string DataQuery(std::string_view table, int depth);

  TKontext& k_;
  const TReportEngineRules& rules_;
  std::int32_t iEinsatzNummer = 0;  // the incident of the current generation
};

}  // namespace hw
