// Protocol generation: the protocol level (tags and their queries) on top of the row level of
// tasks/Felder.
#include "tasks/QANReportEngineSimple.h"

#include <stdexcept>
#include <system_error>

#include "platform/FormatSettings.h"
#include "platform/Text.h"
#include "platform/TextFile.h"
#include "takeover/QANDatenbank.h"
#include "tasks/Felder.h"
#include "tasks/SqlValue.h"

namespace hw {
namespace {

constexpr int kMaxDepth = 5;  // protocol tags expand at depth 2, so four levels of tags
constexpr std::string_view kEinsatznummerTag = "<%EINSATZNUMMER%>";
constexpr std::string_view kKeineDaten = "--keine Daten vorhanden--";

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// A query on PATIENTEN shows only the patients of the last 24 hours: its first "where" gets the
// time condition. A query without "where" stays as it is.
std::string WithPatientLimit(std::string_view query, const TClock& clock) {
  if (!ContainsText(query, "from patienten")) return std::string(query);
  const std::size_t where = PosText("where", query);
  if (where == std::string_view::npos) return std::string(query);
  const std::string now =
      FormatDateTime("yyyy-mm-dd hh:nn:ss", clock.Now(), GermanFormatSettings());
  return std::string(query.substr(0, where)) + "WHERE (PATIENTEN.ADDTIME>ADDDATE('" + now +
         "',INTERVAL -24 HOUR)) AND " + std::string(query.substr(where + 5));
}

}  // namespace

std::string TQANReportEngineSimple::GenerateProtokoll(std::string_view name,
                                                      std::int32_t einsatzNummer) {
  iEinsatzNummer = einsatzNummer;
  std::string protokoll;
  {
    const auto rs = OpenQuery(k_.Database, rules_.ProtokollQuery,
                              TParams{{"NAME", std::string(name)}}, TExec{.Repeatable = true});
    if (rs->Eof()) {
      throw std::runtime_error("Report " + Quoted(name) + " konnte nicht gefunden werden.");
    }
    protokoll = rs->Field(0).AsString();
  }
  CheckEinsatz();
  return ReplaceTags(protokoll, 1, nullptr);
}

std::string TQANReportEngineSimple::ReplaceTagsStd(std::string_view sReport,
                                                   std::int32_t einsatzNummer) {
  iEinsatzNummer = einsatzNummer;
  CheckEinsatz();
  return ReplaceTags(sReport, 1, nullptr);
}

void TQANReportEngineSimple::SaveProtokoll(std::string_view name,
                                           const std::filesystem::path& dateiname,
                                           std::int32_t einsatzNummer) {
  const std::filesystem::path file = k_.ProgramFolder / dateiname;
  if (const std::filesystem::path folder = file.parent_path(); !folder.empty()) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) throw std::runtime_error("Verzeichnis konnte nicht erstellt werden.");
  }
  const std::string text = GenerateProtokoll(name, einsatzNummer);
  WriteFileAtomically(file, Utf8ToAnsi(text) + "\r\n");
}

void TQANReportEngineSimple::CheckEinsatz() const {
  const auto rs =
      OpenQuery(k_.Database, "SELECT EINSATZNUMMER FROM EINSAETZE WHERE EINSATZNUMMER = :ENR",
                TParams{{"ENR", iEinsatzNummer}}, TExec{.Repeatable = true});
  if (rs->Eof()) {
    throw std::runtime_error("Einsatz " + Quoted(std::to_string(iEinsatzNummer)) +
                             " konnte nicht gefunden werden.");
  }
}

// `insert` null: values are appended as they are (protocol texts).
std::string TQANReportEngineSimple::ReplaceTags(std::string_view text, int depth,
                                                const TInsertValue& insert) {
  // The number is digits only: it cannot form markers, so it can go in before the scan.
  const std::string filled =
      ReplaceAllText(text, kEinsatznummerTag, std::to_string(iEinsatzNummer));
  const TTagValue valueOf = [this, depth](std::string_view tag) {
    return ExpandTag(tag, depth + 1);
  };
  return insert ? FillTags(filled, valueOf, insert) : FillTags(filled, valueOf);
}

std::string TQANReportEngineSimple::ExpandTag(std::string_view tag, int depth) {
  if (depth > kMaxDepth) throw std::runtime_error("Maximale Rekursionstiefe überschritten!");
  std::string table, felder;
  {
    const auto rs =
        OpenQuery(k_.Database, "SELECT `TABLE`, FELDER FROM PROTOKOLL_TAGS WHERE TAG = :TAG",
                  TParams{{"TAG", std::string(tag)}}, TExec{.Repeatable = true});
    if (rs->Eof()) throw std::runtime_error("Tag " + Quoted(tag) + " nicht gefunden");
    table = FieldAsStringDef(*rs, "TABLE", "");
    felder = FieldAsStringDef(*rs, "FELDER", "");
  }
  const auto rows =
      ContainsText(table, "SELECT")
          ? OpenQuery(k_.Database, DataQuery(table, depth))
          : OpenQuery(k_.Database, "SELECT * FROM EINSAETZE WHERE EINSATZNUMMER = :ENR",
                      TParams{{"ENR", iEinsatzNummer}}, TExec{.Repeatable = true});
  if (rows->Eof()) return std::string(kKeineDaten);
  if (rows->RecordCount() == 1) return ReplaceFelder(felder, *rows);
  std::string value;
  for (; !rows->Eof(); rows->Next()) value.append(ReplaceFelder(felder, *rows)).append("\r\n");
  return value;
}

// The administrator's query with the patient limit and its tags filled in. The limit goes in
// before the tags, so that no value from incident data can take or move its place.
std::string TQANReportEngineSimple::DataQuery(std::string_view table, int depth) {
  const TSqlEscape escape = [this](std::string_view value) {
    return k_.Database.EscapeString(value);
  };
  return ReplaceTags(
      WithPatientLimit(table, k_.Clock), depth,
      [&escape](std::string& sql, std::string_view value) { AppendSqlValue(sql, value, escape); });
}

}  // namespace hw
