// The demo master data loads on top of the schema and hangs together: every reference between
// tables points at an existing row, stations named in station orders have units, protocol tags
// exist, and master-data positions lie inside their AAO area's box.
#include <gtest/gtest.h>

#include "platform/Text.h"
#include "takeover/QANDatenbank.h"
#include "tests/support/TestDb.h"

namespace hw {
namespace {

// Runs every test of the suite against one database, built once with the demo data in
// SetUpTestSuite and deleted in TearDownTestSuite. The tests shown only run SELECTs, so they can
// share it in any order.
class DemoData : public ::testing::Test {
 protected:
  // Runs before the first test. Count and the tests dereference db_ without checking it, so the
  // database must be connected here.
  static void SetUpTestSuite() {
    db_ = new TDatabase(test::CreateTestDatabase("takeover_demo", /*demoData=*/true),
                        test::TestClock());
    db_->Connect();
  }
  static void TearDownTestSuite() {
    // Resetting the pointer after the delete leaves no dangling pointer in the static for a later
    // run of the suite.
    delete db_;
    db_ = nullptr;
  }
  // Returns the first column of the first row as a 64-bit integer. Every caller passes a COUNT(*)
  // query, which yields exactly one row.
  static std::int64_t Count(const std::string& sql) {
    return OpenQuery(*db_, sql)->Field(0).AsInt64();
  }
  static TDatabase* db_;
};
TDatabase* DemoData::db_ = nullptr;

// Each query counts orphans with a LEFT JOIN: a row whose target is missing gets NULLs on the
// joined side, and WHERE ... IS NULL keeps only those rows. The typ filters select the kind of
// target: 'EM' rows refer to EINSATZMITTEL by RUFNAME, and 'ANST' rows refer to STANDARD_AUFGABEN
// by ID. Keyword references must match both the keyword and the incident type.
TEST_F(DemoData, ReferencesPointAtExistingRows) {
  const char* orphans[] = {
      "SELECT COUNT(*) FROM em_vorschlag v LEFT JOIN vorschlag p ON p.ID = v.vorschlagid "
      "WHERE p.ID IS NULL",
      "SELECT COUNT(*) FROM em_vorschlag v LEFT JOIN EINSATZMITTEL e ON e.RUFNAME = v.rufname "
      "WHERE v.typ = 'EM' AND e.RUFNAME IS NULL",
      "SELECT COUNT(*) FROM em_vorschlag v LEFT JOIN STANDARD_AUFGABEN a ON a.ID = v.AUFGABEN_ID "
      "WHERE v.typ = 'ANST' AND a.ID IS NULL",
      "SELECT COUNT(*) FROM AAO_ELEMENTE v LEFT JOIN AAO p ON p.ID = v.AAO_ID WHERE p.ID IS NULL",
      "SELECT COUNT(*) FROM AAO_ELEMENTE v LEFT JOIN EINSATZMITTEL e ON e.RUFNAME = v.rufname "
      "WHERE v.typ = 'EM' AND e.RUFNAME IS NULL",
      "SELECT COUNT(*) FROM AAO_ELEMENTE v LEFT JOIN STANDARD_AUFGABEN a ON a.ID = v.AUFGABEN_ID "
      "WHERE v.typ = 'ANST' AND a.ID IS NULL",
      "SELECT COUNT(*) FROM aao_vertretung v LEFT JOIN EINSATZMITTEL a ON a.RUFNAME = v.rufname "
      "LEFT JOIN EINSATZMITTEL b ON b.RUFNAME = v.newrufname WHERE a.RUFNAME IS NULL OR "
      "b.RUFNAME IS NULL",
      "SELECT COUNT(*) FROM TETRA_ENDGERAETE t LEFT JOIN EINSATZMITTEL e ON e.RUFNAME = t.RUFNAME "
      "WHERE e.RUFNAME IS NULL",
      "SELECT COUNT(*) FROM STANDARD_AUFGABEN s LEFT JOIN EINSATZMITTEL e ON e.RUFNAME = s.RUFNAME "
      "WHERE s.RUFNAME IS NOT NULL AND e.RUFNAME IS NULL",
      "SELECT COUNT(*) FROM OBJEKTAUFGABEN o LEFT JOIN OBJEKTE b ON b.ID = o.OBJEKTID "
      "LEFT JOIN STANDARD_AUFGABEN a ON a.ID = o.AUFGABENID WHERE b.ID IS NULL OR a.ID IS NULL",
      "SELECT COUNT(*) FROM EM_STICHWORT m LEFT JOIN stichworte s ON s.stichwort = m.stichwort "
      "AND s.einsatzart = m.eart WHERE s.ID IS NULL",
      "SELECT COUNT(*) FROM vorschlag v LEFT JOIN stichworte s ON s.stichwort = v.stichwort "
      "AND s.einsatzart = v.eart WHERE s.ID IS NULL",
      "SELECT COUNT(*) FROM AAO v LEFT JOIN stichworte s ON s.stichwort = v.stichwort "
      "AND s.einsatzart = v.EINSATZART WHERE s.ID IS NULL",
  };
  // Streaming the SQL into the failure message names the reference that broke.
  for (const char* sql : orphans) EXPECT_EQ(Count(sql), 0) << sql;
}

// Counts the rows of STRASSEN and OBJEKTE whose area is either unknown in aao_gebiete or whose
// KOORDX/KOORDY lie outside the area's min/max box. BETWEEN is inclusive, so a point on the edge
// passes. Rows without an area are not checked.
TEST_F(DemoData, PositionsLieInTheBoxOfTheirArea) {
  for (const char* table : {"STRASSEN", "OBJEKTE"}) {
    const std::string sql = std::string("SELECT COUNT(*) FROM ") + table +
                            " s LEFT JOIN aao_gebiete g ON g.aaogebiet = s.aao_gebiet WHERE "
                            "s.aao_gebiet IS NOT NULL AND (g.ID IS NULL OR s.KOORDX NOT BETWEEN "
                            "g.koordxmin AND g.koordxmax OR s.KOORDY NOT BETWEEN g.koordymin AND "
                            "g.koordymax)";
    EXPECT_EQ(Count(sql), 0) << table;
  }
}

TEST_F(DemoData, StationOrdersNameStationsWithUnits) {
  const auto rs = OpenQuery(*db_, "SELECT wachenfolge FROM WACHEN_FOLGE");
  // Fails on an empty table, so that the loop cannot pass without checking anything.
  ASSERT_FALSE(rs->Eof());
  for (; !rs->Eof(); rs->Next()) {
    const std::string order = FieldAsStringDef(*rs, "wachenfolge", "");
    // A station order is one name per line. CRLF is turned into LF before splitting so that no
    // name keeps a trailing CR, which would match no WACHE.
    for (const std::string& station : SplitDelimited(ReplaceAll(order, "\r\n", "\n"), '\n')) {
      EXPECT_GT(Count("SELECT COUNT(*) FROM EINSATZMITTEL WHERE WACHE = '" + station + "'"), 0)
          << station;
    }
  }
}

// Each protocol text is scanned for <%...%> tags. Each tag found must exist exactly once in
// PROTOKOLL_TAGS, except <%EINSATZNUMMER%>.
TEST_F(DemoData, ProtocolTagsExist) {
  const auto rs = OpenQuery(*db_, "SELECT PROTOKOLL FROM PROTOKOLLE");
  ASSERT_FALSE(rs->Eof());
  for (; !rs->Eof(); rs->Next()) {
    const std::string text = FieldAsStringDef(*rs, "PROTOKOLL", "");
    for (std::size_t open = text.find("<%"); open != std::string::npos;
         open = text.find("<%", open + 2)) {
      // The tag runs from "<%" through its closing "%>". Example: in "Nr <%ORT%> x", open is 3 and
      // "%>" is found at 8, so the length is 8+2-3 = 7, giving "<%ORT%>". The search for the next
      // tag resumes at open+2.
      const std::string tag = text.substr(open, text.find("%>", open) + 2 - open);
      // SameText compares without regard to case, so any spelling of this tag is skipped without a
      // table lookup.
      if (SameText(tag, "<%EINSATZNUMMER%>")) continue;
      EXPECT_EQ(Count("SELECT COUNT(*) FROM PROTOKOLL_TAGS WHERE TAG = '" + tag + "'"), 1) << tag;
    }
  }
}

}  // namespace
}  // namespace hw
