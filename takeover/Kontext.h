// What the domain parts of the service (evaluation, takeover, coordinates, proposal, tasks and the
// intake channels) need from the service that owns everything: one small object, filled by the
// service and passed by reference to every domain entry point. Tests fill it with a real database,
// a log of their own and a telegram sink that records, and so exercise one part without the
// service object.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/KeyFile.h"
#include "platform/Log.h"
#include "platform/TextFileCache.h"
#include "takeover/Database.h"

namespace hw {

struct TEinsatzmittelOptionen;  // tasks/EinsatzmittelOptionen.h

// Where notification telegrams go (the central-server link's send operation). Never fails
// towards the caller.
using TTelegramSink = std::function<void(const std::string&)>;

struct TKontext {
  TLog& Log;
  TIniFile& Ini;
  TDatabase& Database;
  const TClock& Clock;
  // The program folder: ini file, key file, rule files, log, "old". Every relative path of the
  // system is relative to it.
  std::filesystem::path ProgramFolder;
  // The folder of the executables, where geowandler lies beside halvoranwache (not moved by
  // --home).
  std::filesystem::path ToolFolder;
  // The longest wait for geowandler's answer; unset, the converter client's own limit applies.
  // Tests raise it for sanitizer builds of the tool, whose start alone may take longer.
  std::optional<std::chrono::milliseconds> KonverterWartezeit;
  // Sends one telegram to the central server; dropped while the link is down.
  TTelegramSink SendTelegramm;
  // The key file's secrets as they stand now (re-read when the file changed). Throws
  // std::runtime_error, naming the file but no secret, when the key file is missing or unsafe.
  std::function<TSecrets()> Secrets;
  // True when the database answers, after one reconnect attempt if needed; logs each step.
  std::function<bool()> CheckDB;
  // Restarts the countdown of the life-sign timer (a failed mail run calls it).
  std::function<void()> ResetLebenszeichenTimer;
  // Restarts the countdown of the POP3 watchdog (errortimer), which logs when no POP3 run has
  // started for its interval; every POP3 run calls it first. Filled by the service; empty in
  // parts that run no POP3 check.
  std::function<void()> RestartErrortimer;

  // Seams that parts above the caller fill.

  // The online geocoding request: an HTTP GET of `url` through the proxy that OPTIONEN names;
  // the answer's body, or the empty text after any failure. Filled by the service with the
  // geocoding client; while it is empty, the online step of the coordinate search is skipped.
  std::function<std::string(const std::string& url)> GeocodingRequest;

  // Called by the incident creation of an alarm just before it first writes to the database.
  // Filled for the time of one evaluation (TVorDemSchreiben) by the intake that keeps a record of
  // the alarm, so that after a restart an evaluation that wrote nothing is told apart from one
  // that may have written part of its incident. Empty: nobody is told.
  std::function<void()> VorDemSchreiben;

  // The follow-up actions of an alarm that created or updated an incident: units and standard
  // tasks (DispoandAufgaben), then the dispatch proposal with its tasks
  // (VorschlagAndStartAufgaben). Called by the three alarm entry points of the evaluation with
  // the incident number, the alarm text after its replacements and whether the incident is new.
  // Filled by the service with Folgeaktionen (takeover/Folgeaktionen.h). Tests of the evaluation
  // alone leave it empty or record the calls; empty, no follow-up action runs.
  std::function<void(const std::string& einsatznummer, const std::string& text, bool neu)>
      Folgeaktionen;

  // Starts `program` (an absolute path) with `args` as its arguments, never through a shell, and
  // does not wait for it. Filled by the service with its TDetachedStarter, which reaps the child
  // on the event loop; throws when the program cannot be started. While it is empty, the task
  // that wanted to start something logs that nothing was started.
  std::function<void(const std::string& program, const std::vector<std::string>& args)>
      StartDetached;
  // The desktop's opener (xdg-open) for the documents, programs and addresses of task code -6, an
  // absolute path: looked up once by the service at its start, empty when there is none.
  std::filesystem::path Oeffner;

  // The unit status settings that the service reloads after every database connect
  // (TEinsatzmittelOptionen::LoadFromDatabase); the legacy task runner assigns units with them.
  const TEinsatzmittelOptionen& EMOptionen;

  // The rule files of the program folder as last read; a file is read again when it changed.
  TTextFileCache& RuleFiles;
};

}  // namespace hw
