// Internal tasks carried out by both task runners (Execute and its legacy twin ExecAufgabe)
// against the demo data: what each control code writes and which telegrams it gives, the journal
// entry that every code writes first, and where the two runners differ.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <asio/io_context.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/DetachedStarter.h"
#include "platform/Text.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"
#include "tests/tasks/AufgabenFixture.h"

namespace hw::test {
namespace {

using namespace std::chrono_literals;

// Each case runs for the current runner, then the legacy one; the index also picks per-runner
// expectations.
constexpr TRunner kBeide[] = {TRunner::Aktuell, TRunner::Alt};

// Fixture for internal tasks. It adds a reader of an incident's journal in entry order.
class Ausfuehrung : public AufgabenTest {
 protected:
  // The incident's journal: user, entry, and whether the checksum is the server's digest of the
  // entry's time, user, infix and text.
  TZeilen Journal(const std::string& nr) {
    // CONVERT turns the stored checksum into text so it can be compared with SHA2's hex result.
    // The third column is "1" when they match.
    return Zeilen(
        "SELECT ADD_USER, EINTRAG, CONVERT(CHECKSUM USING utf8mb4) = "
        "SHA2(CONCAT(ADD_TIMESTAMP, ADD_USER, '#q!', EINTRAG), 256) FROM MASSNAHMEN WHERE "
        "EINSATZNUMMER = :ENR ORDER BY ID",
        TParams{{"ENR", nr}});
  }
};

// One control code: what it writes (the rows of `pruefung`, :ENR bound to the incident) and the
// journal and telegrams it gives. "{nr}" stands for the incident number, "{id}" for the id of the
// incident's release.
struct ExecuteFall {
  const char* name;
  std::int32_t code;
  const char* wert;
  const char* status;  // of the incident
  const char* vorher;  // a statement run before, or nullptr
  // Query whose rows show what the code wrote; :ENR is bound to the incident number.
  const char* pruefung;
  // Expected rows of `pruefung`, with "{nr}" replaced.
  TZeilen zeilen;
  std::vector<std::string> journal;  // entries after "Ausgeführt: " + text
  // Expected telegrams, with "{nr}" and "{id}" replaced.
  std::vector<std::string> telegramme;
};

TEST_F(Ausfuehrung, EveryControlCodeWritesItsRowsAfterTheJournalEntry) {
  const char* kText = "Aufgabe der Leitstelle";
  // Notes from the cases: -2 puts the incident into EINSATZANZEIGE2 and leaves EINSATZANZEIGE. A
  // closed incident's hand-over gets no journal line and no MASSN telegram. -13 writes one message
  // per active permanent situation, numbered per situation. -14 accepts " 15" with a leading
  // space. A refused -15 and the unknown -5 write only the journal entry. "AND :ENR <> ''" filters
  // nothing for a real number.
  const ExecuteFall faelle[] = {
      {"monitor",
       -2,
       "2",
       "Erfasst",
       "INSERT INTO OPTIONEN (NAME, WERT, VISIBLE) VALUES ('EINSATZANZEIGE2', '1', 0), "
       "('EINSATZANZEIGE', '7', 0)",
       "SELECT NAME, WERT, VISIBLE FROM OPTIONEN WHERE NAME LIKE 'EINSATZANZEIGE%' AND "
       ":ENR <> '' ORDER BY NAME",
       {{"EINSATZANZEIGE", "7", "0"}, {"EINSATZANZEIGE2", "{nr}", "0"}},
       {},
       {"UPDATE|ANZEIGE"}},
      {"hand-over",
       -7,
       "wachleitung",
       "Erfasst",
       nullptr,
       "SELECT TARGET_USER, TYP, LASTCHANGE IS NOT NULL FROM ROVI_EINSAETZE WHERE "
       "EINSATZNUMMER = :ENR",
       {{"wachleitung", "2", "1"}},
       {"Einsatz per DAZaruvidu an wachleitung gesendet."},
       {"EINSATZ|MASSN|{nr}", "EINSATZ|ROVI|{nr}", "EINSATZ|QANCNEW|{nr}"}},
      {"hand-over for processing",
       -8,
       "lagedienst",
       "Erfasst",
       nullptr,
       "SELECT TARGET_USER, TYP FROM ROVI_EINSAETZE WHERE EINSATZNUMMER = :ENR",
       {{"lagedienst", "3"}},
       {"Einsatz zur Bearbeitung per DAZaruvidu an lagedienst gesendet."},
       {"EINSATZ|MASSN|{nr}", "EINSATZ|ROVI|{nr}", "EINSATZ|QANCNEW|{nr}"}},
      {"hand-over of a closed incident has no journal entry of its own",
       -7,
       "wachleitung",
       "Geschlossen",
       nullptr,
       "SELECT TYP FROM ROVI_EINSAETZE WHERE EINSATZNUMMER = :ENR",
       {{"2"}},
       {},
       {"EINSATZ|ROVI|{nr}", "EINSATZ|QANCNEW|{nr}"}},
      {"patient",
       -9,
       "",
       "Erfasst",
       nullptr,
       "SELECT NAME FROM PATIENTEN WHERE EINSATZNUMMER = :ENR",
       {{"k.A."}},
       {},
       {"EINSATZ|PAT|{nr}"}},
      {"release",
       -12,
       "Rettungsdienst",
       "Erfasst",
       nullptr,
       "SELECT BENUTZERROLLE, ADD_USER_EXTERNAL FROM einsatz_freigabe WHERE EINSATZNUMMER = :ENR",
       {{"Rettungsdienst", "QANVorschlag"}},
       {},
       {"EINSATZ|FREIGABE|{nr}|{id}"}},
      {"situation messages, numbered per situation",
       -13,
       "Kurzinfo",
       "Erfasst",
       nullptr,
       "SELECT LAGE, NUMMER, ADD_USER, ADD_FUNKTION, BETREFF, INHALT FROM LF_NACHRICHTEN WHERE "
       "BETREFF = CONCAT('Einsatz #', :ENR) ORDER BY LAGE",
       {{"1", "3", "Halvoranwache", "Halvoranwache", "Einsatz #{nr}",
         "Brandmeldeanlage ausgelöst in Brunnwalde"},
        {"3", "1", "Halvoranwache", "Halvoranwache", "Einsatz #{nr}",
         "Brandmeldeanlage ausgelöst in Brunnwalde"}},
       {},
       {"UPDATE|LF|NEWMSG|1", "UPDATE|LF|NEWMSG|3"}},
      {"no active permanent situation",
       -13,
       "Kurzinfo",
       "Erfasst",
       "UPDATE LF_LAGEN SET AKTIV = 0",
       "SELECT LAGE FROM LF_NACHRICHTEN WHERE BETREFF = CONCAT('Einsatz #', :ENR)",
       {},
       {},
       {}},
      {"reminder",
       -14,
       " 15",
       "Erfasst",
       nullptr,
       "SELECT ADD_USER, TIMESTAMPDIFF(MINUTE, ADD_TIMESTAMP, FAELLIGKEIT), BETREFF FROM "
       "ERINNERUNGEN WHERE EINSATZNUMMER = :ENR",
       {{"QANVorschlag", "15", "Aufgabe der Leitstelle"}},
       {},
       {}},
      {"unit assignment",
       -15,
       "Florian Kalkwerk 52-1",
       "Erfasst",
       nullptr,
       "SELECT EINSATZ FROM EINSATZMITTEL WHERE RUFNAME = 'Florian Kalkwerk 52-1' AND "
       ":ENR <> ''",
       {{"{nr}"}},
       {},
       {"EINSATZ|AUFGABEN|{nr}", "ALARM|AUSLOESEN", "UPDATE|EMITTEL|Florian Kalkwerk 52-1|DISPO",
        "EINSATZ|UPDATE|{nr}"}},
      {"unit assignment refused: the text is dropped",
       -15,
       "Florian Nirgendwo 1",
       "Erfasst",
       nullptr,
       "SELECT RUFNAME FROM EM_EINSAETZE WHERE EINSATZNUMMER = :ENR",
       {},
       {},
       {}},
      {"unknown code: the journal entry only",
       -5,
       "Polizei",
       "Erfasst",
       nullptr,
       "SELECT COUNT(*) FROM AUFGABEN WHERE EINSATZNUMMER = :ENR",
       {{"0"}},
       {},
       {}},
  };
  for (const ExecuteFall& f : faelle) {
    for (const TRunner runner : kBeide) {
      SCOPED_TRACE(std::string(f.name) + " / " + Name(runner));
      Demozustand();
      // Runs before the incident is made: it adds the monitor rows or switches off every
      // situation.
      if (f.vorher) Exec(f.vorher);
      const std::string nr = Einsatz(f.status);
      const TLauf lauf = Execute(runner, nr, f.wert, kText, f.code);

      EXPECT_EQ(Zeilen(f.pruefung, TParams{{"ENR", nr}}), Ersetzt(f.zeilen, {{"{nr}", nr}}));
      // The first entry is always "Ausgeführt: " plus the text, by user QANVorschlag, with a
      // matching checksum. The case's own entries follow in ID order.
      TZeilen journal{{"QANVorschlag", std::string("Ausgeführt: ") + kText, "1"}};
      for (const std::string& eintrag : f.journal)
        journal.push_back({"QANVorschlag", eintrag, "1"});
      EXPECT_EQ(Journal(nr), journal);
      // The release id is made during the run, so it is read back. Without a release it is empty,
      // and "{id}" becomes empty.
      const TZeilen freigabe = Zeilen("SELECT ID FROM einsatz_freigabe WHERE EINSATZNUMMER = :ENR",
                                      TParams{{"ENR", nr}});
      const std::string id = freigabe.empty() ? "" : freigabe[0][0];
      EXPECT_EQ(lauf.Telegramme, Ersetzt(f.telegramme, {{"{nr}", nr}, {"{id}", id}}));
    }
  }
}

// A code that cannot be carried out fails after its journal entry, and writes nothing else.
struct FehlerFall {
  // Control code, value and the exact exception text expected.
  std::int32_t code;
  const char* wert;
  const char* fehler;
};

TEST_F(Ausfuehrung, AFailingTaskKeepsItsJournalEntryAndThrows) {
  Exec("UPDATE LF_LAGEN SET AKTIV = 0");  // a protocol is generated even without a situation
  const FehlerFall faelle[] = {
      {-14, "abc", "'abc' ist kein gültiger Integerwert"},
      {-14, "1,5", "'1,5' ist kein gültiger Integerwert"},
      {-14, "", "'' ist kein gültiger Integerwert"},
      {-13, "Tagesbericht", "Report \"Tagesbericht\" konnte nicht gefunden werden."},
      {-6, "<%UNBEKANNT%>", "Tag \"<%UNBEKANNT%>\" nicht gefunden"},
  };
  for (const FehlerFall& f : faelle) {
    for (const TRunner runner : kBeide) {
      // There is no Demozustand in the loop; each pass uses a fresh incident, and the counts below
      // cover all passes.
      SCOPED_TRACE(std::to_string(f.code) + " " + f.wert + " / " + Name(runner));
      const std::string nr = Einsatz();
      // The task must throw; a normal return is reported as a failure.
      try {
        Execute(runner, nr, f.wert, "Aufgabe", f.code);
        ADD_FAILURE() << "no exception";
      } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), f.fehler);
      }
      // The journal entry remains after the throw, so it is written before the failing step and
      // stays in place.
      EXPECT_EQ(Journal(nr), (TZeilen{{"QANVorschlag", "Ausgeführt: Aufgabe", "1"}}));
      // Neither a reminder nor a situation message is left behind by any pass.
      EXPECT_EQ(Anzahl("SELECT COUNT(*) FROM ERINNERUNGEN"), 0);
      EXPECT_EQ(Anzahl("SELECT COUNT(*) FROM LF_NACHRICHTEN WHERE BETREFF LIKE 'Einsatz #%'"), 0);
    }
  }
  // Neither runner sent a telegram in any failing case.
  EXPECT_EQ(Gesendet(), std::vector<std::string>{});
}

// A release is written once; the legacy runner announces the existing one again with an empty id.
TEST_F(Ausfuehrung, ASecondReleaseWritesNothingAndOnlyTheLegacyRunnerAnnouncesIt) {
  // Telegrams of the second call: none for the current runner, and for the legacy runner one with
  // an empty id.
  const std::vector<std::string> zweites[] = {{}, {"EINSATZ|FREIGABE|{nr}|"}};
  for (const TRunner runner : kBeide) {
    SCOPED_TRACE(Name(runner));
    const std::string nr = Einsatz();
    Execute(runner, nr, "Rettungsdienst", "Freigabe", -12);
    const TLauf lauf = Execute(runner, nr, "Rettungsdienst", "Freigabe", -12);
    EXPECT_EQ(lauf.Telegramme, Ersetzt(zweites[static_cast<int>(runner)], {{"{nr}", nr}}));
    EXPECT_EQ(Anzahl("SELECT COUNT(*) FROM einsatz_freigabe WHERE EINSATZNUMMER = :ENR",
                     TParams{{"ENR", nr}}),
              1);
    // Each call journals, so the second release still adds its own entry.
    EXPECT_EQ(Journal(nr).size(), 2u);
  }
}

// The current runner keeps each telegram once, at the place of its first addition; the legacy
// runner sends every one.
TEST_F(Ausfuehrung, TelegramsOfOneRunnerAreCollectedOnceAndTheLegacyRunnerSendsEach) {
  const std::string nr = Einsatz();
  // One runner object keeps collecting across all three calls.
  TQANAufgabe aufgabe(k);
  aufgabe.Execute(nr, "wachleitung", "Übergabe", -7);
  aufgabe.Execute(nr, "lagedienst", "Übergabe zur Bearbeitung", -8);
  aufgabe.Execute(nr, "", "Patient", -9);
  // The MASSN, ROVI and QANCNEW telegrams of -8 repeat those of -7 and are dropped; PAT of -9 is
  // appended.
  EXPECT_EQ(aufgabe.Telegramme(), Ersetzt({"EINSATZ|MASSN|{nr}", "EINSATZ|ROVI|{nr}",
                                           "EINSATZ|QANCNEW|{nr}", "EINSATZ|PAT|{nr}"},
                                          {{"{nr}", nr}}));
  // A runner built directly on the context journals as "AAO-Thread", not as the fixture's
  // "QANVorschlag".
  EXPECT_EQ(Journal(nr)[0][0], "AAO-Thread");

  // The legacy runner sends each call's telegrams at once, so both sets of three arrive,
  // duplicates included.
  ExecAufgabe(k, nr, "Dispo", "wachleitung", "Übergabe", -7);
  ExecAufgabe(k, nr, "Dispo", "lagedienst", "Übergabe zur Bearbeitung", -8);
  EXPECT_EQ(Gesendet(), Ersetzt({"EINSATZ|MASSN|{nr}", "EINSATZ|ROVI|{nr}", "EINSATZ|QANCNEW|{nr}",
                                 "EINSATZ|MASSN|{nr}", "EINSATZ|ROVI|{nr}", "EINSATZ|QANCNEW|{nr}"},
                                {{"{nr}", nr}}));
}

// The current runner finds a protocol by its name in any letter case, the legacy runner as the
// database compares names; a case-sensitive collation shows the difference.
TEST_F(Ausfuehrung, TheRunnersFindAProtocolByNameAsTheirEnginesDo) {
  // A binary collation compares case-sensitively, so "kurzinfo" no longer matches the stored
  // "Kurzinfo".
  Exec("ALTER TABLE PROTOKOLLE MODIFY NAME VARCHAR(100) COLLATE utf8mb4_bin NOT NULL");
  // Resets the column at the end of the test body, even when an exception leaves it.
  struct Restore {
    TDatabase& db;
    // Without COLLATE, the column goes back to the table's default collation.
    ~Restore() { ExecStatement(db, "ALTER TABLE PROTOKOLLE MODIFY NAME VARCHAR(100) NOT NULL"); }
  } restore{k.database};
  const std::string nr = Einsatz();
  EXPECT_EQ(Execute(TRunner::Aktuell, nr, "kurzinfo", "Lage", -13).Telegramme,
            (std::vector<std::string>{"UPDATE|LF|NEWMSG|1", "UPDATE|LF|NEWMSG|3"}));
  try {
    Execute(TRunner::Alt, nr, "kurzinfo", "Lage", -13);
    ADD_FAILURE() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "Report \"kurzinfo\" konnte nicht gefunden werden.");
  }
}

// The recorder that stands in for xdg-open: writes its arguments, each ended by a NUL byte, into
// `ausgabe`, and renames the file into place only when it is complete.
std::filesystem::path Aufzeichner(const TempDir& dir, const std::filesystem::path& ausgabe) {
  // The script sits in the temporary directory; `ausgabe` is where its output ends up.
  const std::filesystem::path skript = dir / "oeffner";
  // Writes to a ".tmp" file and then moves it, so the test's wait never sees a half-written file.
  std::ofstream(skript) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << ausgabe.string()
                        << ".tmp' && mv '" << ausgabe.string() << ".tmp' '" << ausgabe.string()
                        << "'\n";
  // Grants the owner read, write and execute, which the start needs.
  std::filesystem::permissions(skript, std::filesystem::perms::owner_all);
  return skript;
}

TEST_F(Ausfuehrung, OpeningHandsTheFilledTextToTheOpenerAsItsOneArgument) {
  // The io_context drives the detached starter; the test advances it with run_for.
  asio::io_context io;
  TDetachedStarter starter(io, k.log);
  // Sends the context's detached starts through a real starter.
  k.kontext.StartDetached = [&](const std::string& program, const std::vector<std::string>& args) {
    starter.Start(program, args);
  };
  TempDir dir;
  const std::filesystem::path ausgabe = dir / "argv";
  // Characters a shell would act on stay part of the one argument.
  const std::string vorlage = "https://karte.example/e?nr=<%EINSATZNUMMER%>&ort=<%ORT%> $(id) 'x'";
  for (const TRunner runner : kBeide) {
    SCOPED_TRACE(Name(runner));
    // Removes the previous runner's file, so the wait below sees only this run's output.
    std::filesystem::remove(ausgabe);
    k.kontext.Oeffner = Aufzeichner(dir, ausgabe);
    const std::string nr = Einsatz();
    EXPECT_EQ(Execute(runner, nr, vorlage, "Karte", -6).Telegramme, std::vector<std::string>{});
    // Waits up to 20 seconds in 10 ms slices, letting the starter progress.
    const auto ende = std::chrono::steady_clock::now() + 20s;
    while (!std::filesystem::exists(ausgabe) && std::chrono::steady_clock::now() < ende) {
      io.run_for(10ms);
    }
    // The whole filled text arrives as one argument: the number and the location "Brunnwalde" are
    // filled in, the shell characters are kept as they are, and one NUL byte ends it.
    EXPECT_EQ(FileBytes(ausgabe),
              "https://karte.example/e?nr=" + nr + "&ort=Brunnwalde $(id) 'x'" + '\0');
  }
  // Neither run logged anything.
  EXPECT_EQ(k.log.lines.size(), 0u);
}

TEST_F(Ausfuehrung, OpeningWithoutAnOpenerLogsWhatWasNotOpened) {
  TempDir dir;
  const std::filesystem::path fehlt = dir / "fehlt";
  struct Fall {
    const char* name;
    std::filesystem::path oeffner;
    bool starter;
    std::string zeile;
  };
  // An empty opener path and a missing starter both give the "no xdg-open" line. An opener that
  // cannot start gives the start failure, whose tail is not compared.
  const Fall faelle[] = {
      {"no opener found", "", true,
       "\"K <nr>\" kann nicht geöffnet werden: kein xdg-open vorhanden."},
      {"no starter", "/usr/bin/true", false,
       "\"K <nr>\" kann nicht geöffnet werden: kein xdg-open vorhanden."},
      {"opener cannot start", fehlt, true, "\"K <nr>\" kann nicht geöffnet werden: "},
  };
  asio::io_context io;
  TDetachedStarter starter(io, k.log);
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    k.log.lines.clear();
    k.kontext.Oeffner = f.oeffner;
    // Cleared in every pass, so a starter from an earlier case never remains.
    k.kontext.StartDetached = nullptr;
    if (f.starter) {
      k.kontext.StartDetached = [&](const std::string& p, const std::vector<std::string>& a) {
        starter.Start(p, a);
      };
    }
    const std::string nr = Einsatz();
    TQANAufgabe aufgabe(k);
    // Only the current runner is tested here.
    aufgabe.Execute(nr, "K <%EINSATZNUMMER%>", "Karte", -6);
    // Exactly one line, at level 3, names the text that could not be opened.
    ASSERT_EQ(k.log.lines.size(), 1u);
    EXPECT_EQ(k.log.lines[0].first, 3);
    EXPECT_TRUE(k.log.lines[0].second.starts_with(ReplaceAll(f.zeile, "<nr>", nr)))
        << k.log.lines[0].second;
    // A failed open does not throw and adds no journal entry beyond the first.
    EXPECT_EQ(Journal(nr).size(), 1u);
  }
}

}  // namespace
}  // namespace hw::test
