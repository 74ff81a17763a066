// The fixture of the pre-assignment and execution tests: two databases with the demo data, one to
// work in and one that keeps the demo state to copy back from.
#include "tests/proposal/VorschlagFixture.h"

#include "takeover/QANDatenbank.h"

namespace hw::test {
namespace {

// Creates the working database on the first call and keeps it in a function-local static, so every
// test in the binary shares this one database.
const TConnectionParams& Arbeitsdb() {
  static const TConnectionParams params = CreateTestDatabase("vorschlag", true);
  return params;
}

// Created once, like the working database. Only its name is kept, as the source that Demozustand
// copies tables back from; nothing here writes to it.
const std::string& Vorlage() {
  static const std::string name = CreateTestDatabase("vorschlag_vorlage", true).Database;
  return name;
}

// Every table that a proposal writes or a test changes.
constexpr const char* kTabellen[] = {"EINSAETZE",
                                     "AUFGABEN",
                                     "MASSNAHMEN",
                                     "ERINNERUNGEN",
                                     "PATIENTEN",
                                     "einsatz_freigabe",
                                     "ROVI_EINSAETZE",
                                     "HISTORY",
                                     "EINSATZMITTEL",
                                     "EM_EINSAETZE",
                                     "TETRA_ENDGERAETE",
                                     "STANDARD_AUFGABEN",
                                     "OPTIONEN",
                                     "LF_NACHRICHTEN",
                                     "EM_STICHWORT",
                                     "vorschlag",
                                     "em_vorschlag",
                                     "aao_vertretung",
                                     "AAO",
                                     "AAO_ELEMENTE",
                                     "AAO_ZEITEN",
                                     "OBJEKTAUFGABEN"};

}  // namespace

std::string EinsatzAnlegen(TDatabase& db, const TEinsatzort& e) {
  // Reads one member of the optional position through a pointer to member, so x and y follow one
  // rule. With no position, both are bound as an empty TValue; with one, x gets lon and y gets
  // lat.
  const auto koordinate = [&](double TKoordinate::*feld) {
    return e.position ? TValue((*e.position).*feld) : TValue();
  };
  // The caller gets the new row's insert id as text; an id of 42 returns "42".
  return std::to_string(
      db.Execute("INSERT INTO EINSAETZE (ORT, ORTSTEIL, STRASSE, HAUSNUMMER, OBJEKTNAME, "
                 "EINSATZART, STICHWORT, KOORDX, KOORDY, STATUS) VALUES (:ort, :ortsteil, "
                 ":strasse, :hausnummer, :objekt, :art, :stichwort, :x, :y, 'Erfasst')",
                 {{"ort", e.ort},
                  {"ortsteil", e.ortsteil},
                  {"strasse", e.strasse},
                  {"hausnummer", e.hausnummer},
                  {"objekt", e.objekt},
                  {"art", e.art},
                  {"stichwort", e.stichwort},
                  {"x", koordinate(&TKoordinate::lon)},
                  {"y", koordinate(&TKoordinate::lat)}})
          .InsertId);
}

Verborgen::Verborgen(TDatabase& db, std::string table) : db_(db), table_(std::move(table)) {
  // The rename happens in the constructor, so the table is hidden for exactly the object's
  // lifetime. If the rename throws, no object exists and the destructor does not run.
  ExecStatement(db_, "RENAME TABLE " + table_ + " TO " + table_ + "_verborgen");
}

Verborgen::~Verborgen() {
  // A destructor must not throw, so a failed rename back becomes a non-fatal test failure. The
  // table then stays under its _verborgen name for later tests.
  try {
    ExecStatement(db_, "RENAME TABLE " + table_ + "_verborgen TO " + table_);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "cannot restore " << table_ << ": " << e.what();
  }
}

// The demo state is restored before the engine settings are made.
VorschlagTest::VorschlagTest(LocalDateTime jetzt) : k(Arbeitsdb(), jetzt) {
  Demozustand();
  engine.SetS1Zuteilbar(1);
  engine.SetS2Zuteilbar(2);
  engine.SetTimeStartUnterbesetzt(std::chrono::hours(7));
  engine.SetTimeEndeUnterbesetzt(std::chrono::hours(17));
  engine.SetErweitert(true);
}

void VorschlagTest::Demozustand() {
  // Only the kTabellen tables are copied back from the template; any other table keeps whatever an
  // earlier test left in it.
  RestoreTables(k.database, Vorlage(), kTabellen);
}

std::string VorschlagTest::Einsatz(const TEinsatzort& ort) {
  return EinsatzAnlegen(k.database, ort);
}

// ort is taken by value, so the keyword can be changed without touching a shared place such as
// kMarktplatz.
std::string VorschlagTest::Einsatz(TEinsatzort ort, const std::string& art,
                                   const std::string& stichwort) {
  ort.art = art;
  ort.stichwort = stichwort;
  return Einsatz(ort);
}

TZeilen VorschlagTest::Zeilen(const std::string& sql, const TParams& params) {
  return test::Zeilen(k.database, sql, params);
}

std::vector<std::string> VorschlagTest::Spalte(const std::string& sql, const TParams& params) {
  std::vector<std::string> werte;
  // at(0) throws on a row with no columns rather than reading past it.
  for (const auto& zeile : Zeilen(sql, params)) werte.push_back(zeile.at(0));
  return werte;
}

void VorschlagTest::Exec(const std::string& sql, const TParams& params) {
  ExecStatement(k.database, sql, params);
}

std::vector<std::string> VorschlagTest::Vordisponiert(const std::string& nr) {
  return Spalte("SELECT RUFNAME FROM EINSATZMITTEL WHERE VORDISPONIERT = :nr ORDER BY RUFNAME",
                {{"nr", nr}});
}

std::vector<std::string> VorschlagTest::ImEinsatz(const std::string& nr) {
  return Spalte("SELECT RUFNAME FROM EINSATZMITTEL WHERE EINSATZ = :nr ORDER BY RUFNAME",
                {{"nr", nr}});
}

std::unique_ptr<TDatabase> VorschlagTest::AndereVerbindung() {
  // Same parameters and the test's clock, but a separate TDatabase, so its statements run on a
  // connection other than k.database.
  auto db = std::make_unique<TDatabase>(Arbeitsdb(), k.clock);
  db->Connect();
  return db;
}

void VorschlagTest::Einsetzen(const std::string& rufname, const std::string& nr) {
  // :nr is bound once and used twice, so EINSATZ and EINSATZNUMMER both get the incident number.
  // VORDISPONIERT is not set, so a pre-assignment stays as it was.
  Exec("UPDATE EINSATZMITTEL SET EINSATZ = :nr, EINSATZNUMMER = :nr WHERE RUFNAME = :r",
       {{"nr", nr}, {"r", rufname}});
}

}  // namespace hw::test
