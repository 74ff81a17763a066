// A context for testing one domain part alone: a real database connection, an ini file in a
// temporary program folder, a log and a telegram sink that record, a clock the test sets, and
// fixed secrets. CheckDB probes the real connection; the life-sign reset is counted. The unit
// status settings are a record of the test's own, at their defaults; nothing is started detached
// until a test fills StartDetached.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "takeover/Database.h"
#include "takeover/Kontext.h"
#include "tasks/EinsatzmittelOptionen.h"
#include "tests/support/FakeClock.h"
#include "tests/support/RecordingLog.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDb.h"

namespace hw::test {

class TestKontext {
 public:
  // Connects to `db` at once.
  explicit TestKontext(const TConnectionParams& db,
                       LocalDateTime now = MakeLocalDateTime(2024, 12, 16, 8, 37, 5))
      : clock(now), database(db, clock) {
    database.Connect();
  }
  TestKontext(const TestKontext&) = delete;
  TestKontext& operator=(const TestKontext&) = delete;

  operator TKontext&() { return kontext; }
  TKontext& K() { return kontext; }

  TempDir folder;
  FakeClock clock;
  TDatabase database;
  TIniFile ini{folder / "halvoranwache.ini"};
  RecordingLog log;
  std::vector<std::string> telegrams;
  TSecrets secrets{"0123456789abcdefghijklmnopqrstuvwxyz0123456789ab", "#q!"};
  int lebenszeichenResets = 0;
  int errortimerRestarts = 0;
  TTextFileCache ruleFiles;
  TEinsatzmittelOptionen emOptionen;  // the service's record at its defaults; tests may change it
  TKontext kontext{
      .Log = log,
      .Ini = ini,
      .Database = database,
      .Clock = clock,
      .ProgramFolder = folder.path(),
      .ToolFolder = BinaryDir(),
      .KonverterWartezeit = std::chrono::seconds(10),
      .SendTelegramm = [this](const std::string& text) { telegrams.push_back(text); },
      .Secrets = [this] { return secrets; },
      .CheckDB =
          [this] {
            try {
              database.Execute("SELECT WERT FROM OPTIONEN LIMIT 1");
              return true;
            } catch (const std::exception&) {
              return false;
            }
          },
      .ResetLebenszeichenTimer = [this] { ++lebenszeichenResets; },
      .RestartErrortimer = [this] { ++errortimerRestarts; },
      .EMOptionen = emOptionen,
      .RuleFiles = ruleFiles,
  };
};

}  // namespace hw::test
