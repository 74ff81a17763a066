// The SDS poll and its bookmark.
#include "intake/mdlsdscheck.h"

#include <exception>
#include <stdexcept>

#include "intake/Diagnosezeit.h"
#include "intake/Einstellungen.h"
#include "platform/IniFile.h"
#include "platform/Regex.h"
#include "takeover/QANDatenbank.h"

namespace hw {
namespace {

constexpr const char* kReadBookmark = "SELECT WERT FROM OPTIONEN WHERE NAME = 'ES_LASTSDSCHECK'";

std::int32_t ReadBookmark(TDatabase& db) {
  const auto rs = OpenQuery(db, kReadBookmark, {}, TExec{.Repeatable = true});
  if (rs->Eof()) throw std::runtime_error("OPTIONEN enthält kein ES_LASTSDSCHECK");
  const std::string wert = FieldAsStringDef(*rs, "WERT", "");
  std::int32_t id = 0;
  if (!TryParseInt(wert, id)) {
    throw std::runtime_error("'" + wert + "' ist kein gültiger Integerwert für ES_LASTSDSCHECK");
  }
  return id;
}

}  // namespace

TSDSCheck::TSDSCheck(TKontext& k, std::function<void(const std::string&)> evaluate)
    : k_(k), evaluate_(std::move(evaluate)) {}

void TSDSCheck::SetAbsender(std::string absender, bool checkAbsender) {
  absender_ = std::move(absender);
  checkAbsender_ = checkAbsender;
}

void TSDSCheck::InitSDSBookmark() {
  try {
    if (!OpenQuery(k_.Database, kReadBookmark)->Eof()) return;
    const auto newest = OpenQuery(k_.Database, "SELECT ID FROM MESSAGING ORDER BY ID DESC LIMIT 1");
    if (newest->Eof()) {
      ExecStatement(k_.Database, "INSERT INTO OPTIONEN (NAME,WERT) VALUES ('ES_LASTSDSCHECK','0')");
    } else {
      ExecStatement(k_.Database,
                    "INSERT INTO OPTIONEN (NAME,WERT) VALUES ('ES_LASTSDSCHECK',:wert)",
                    {{"wert", FieldAsStringDef(*newest, "ID", "0")}});
    }
  } catch (const std::exception& e) {
    k_.Log.Add(3,
               std::string("Fehler beim Setzen der Defaultwerte für SDS Auswertung: ") + e.what());
  }
}

void TSDSCheck::PollSDS() {
  std::unique_ptr<TResultSet> rows;
  std::string pattern;
  try {
    WriteDebugTime(k_, einstellungen::DebugLastStartSdsCheck);
    if (!k_.Database.Connected()) k_.Database.Connect();
    const std::int32_t bookmark = ReadBookmark(k_.Database);
    const TExec read{.Repeatable = true};
    rows =
        checkAbsender_
            ? OpenQuery(k_.Database,
                        "SELECT ID,INHALT FROM MESSAGING WHERE TYP = :typ AND ID>:id AND "
                        "ABSENDER=:absender ORDER BY ID",
                        {{"typ", std::string("T")}, {"id", bookmark}, {"absender", absender_}},
                        read)
            : OpenQuery(k_.Database,
                        "SELECT ID,INHALT FROM MESSAGING WHERE TYP = :typ AND ID>:id ORDER BY ID",
                        {{"typ", std::string("T")}, {"id", bookmark}}, read);
  } catch (const std::exception& e) {
    k_.Log.Add(3, std::string("Fehler bei der SDS Auswertung-Verarbeitung 1: ") + e.what());
    return;
  }
  try {
    // A pattern that does not compile would fail every message after the bookmark had passed it:
    // the poll ends before the bookmark moves, and the messages wait until the pattern is fixed.
    pattern = Read(k_.Ini, einstellungen::CheckSdsRegEx);
    if (!pattern.empty()) CompiledRegex(pattern);
  } catch (const std::exception& e) {
    k_.Log.Add(3, std::string("Fehler bei der SDS Auswertung: ") + e.what());
    return;
  }
  try {
    for (; !rows->Eof(); rows->Next()) {
      try {
        Handle(rows->Field(0).AsInteger(), rows->Field(1).AsString(), pattern);
      } catch (const std::exception& e) {
        k_.Log.Add(3, std::string("Fehler bei der SDS Auswertung: ") + e.what());
      }
    }
    WriteDebugTime(k_, einstellungen::DebugLastEndSdsCheck);
  } catch (const std::exception& e) {
    k_.Log.Add(3, std::string("Fehler bei der SDS Auswertung-Verarbeitung 2: ") + e.what());
  }
}

void TSDSCheck::Handle(std::int32_t id, const std::string& inhalt, const std::string& pattern) {
  // The bookmark moves first: a message whose handling fails is not looked at again.
  ExecStatement(k_.Database, "UPDATE OPTIONEN SET WERT = :wert WHERE NAME = 'ES_LASTSDSCHECK'",
                {{"wert", std::to_string(id)}});
  // The same text stored within the last 15 minutes (server time) by anyone, as any kind of
  // message. BINARY compares the bytes: under the column's collation, which ignores case, accents
  // and trailing blanks, "Alarm Bränd" would equal "ALARM BRAND".
  const auto earlier = OpenQuery(k_.Database,
                                 "SELECT ID FROM MESSAGING WHERE ID < :id AND BINARY INHALT = "
                                 ":inhalt AND ADDTIME > NOW() - INTERVAL 15 MINUTE LIMIT 1",
                                 {{"id", id}, {"inhalt", inhalt}}, TExec{.Repeatable = true});
  if (!earlier->Eof()) {
    k_.Log.Add(5,
               "SDS wird ignoriert, gleicher Inhalt innerhalb der letzten 15 Minuten bereits "
               "ausgewertet (" +
                   inhalt + ").");
    return;
  }
  if (!pattern.empty()) {
    k_.Log.Add(5, "Prüfe SDS auf RegEx...");
    if (!CompiledRegex(pattern)->Matches(inhalt)) {
      k_.Log.Add(5, "RegEx für SDS nicht zutreffend, SDS wird ignoriert.");
      return;
    }
    k_.Log.Add(5, "Prüfung erfolgreich.");
  }
  evaluate_(inhalt);
}

}  // namespace hw
