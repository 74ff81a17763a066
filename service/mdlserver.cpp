// The service object: start and stop sequences and the connection supervision.
#include "service/mdlserver.h"

#include <unistd.h>

#include <exception>
#include <stdexcept>
#include <vector>

#include "coordinates/GeocodingRequest.h"
#include "evaluation/mdleinsatzauswertung.h"
#include "intake/Diagnosezeit.h"
#include "intake/Einstellungen.h"
#include "platform/KeyFile.h"
#include "platform/Systemd.h"
#include "service/CommandLine.h"
#include "service/Einstellungen.h"
#include "takeover/Folgeaktionen.h"

namespace hw {

// RunService in main.cpp points this at its service before the loop runs and sets it back to null
// after RunLoop returns, so outside that span it is null.
TQANeinsatzservice* QANeinsatzservice = nullptr;

namespace ini_keys = einstellungen;

namespace {

// The desktop's opener for task code -6: the first executable one of the usual places, looked up
// once; empty when there is none (the task then logs that it could not open its text).
std::filesystem::path FindOeffner() {
  // /usr/local/bin is tried before /usr/bin, so a locally installed opener wins over the packaged
  // one; access checks that the file is executable, not only that it exists.
  for (const char* path : {"/usr/local/bin/xdg-open", "/usr/bin/xdg-open"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  // An empty path when neither candidate is executable.
  return {};
}

}  // namespace

// The body only wires callbacks and timer settings; the ini file, the log file, the key check and
// every channel come later, with StartSequence.
TQANeinsatzservice::TQANeinsatzservice(asio::io_context& io, std::filesystem::path home,
                                       std::filesystem::path toolFolder, const TClock& clock,
                                       TTimings timings)
    : database(TConnectionParams{}, clock),
      tcpclient(io),
      rectimer(io),
      poptimer(io),
      checkdirtimer(io),
      tcptimer(io),
      imaptimer(io),
      imapkeepalive(io),
      sdstimer(io),
      lebenszeichen_timer(io),
      errortimer(io),
      io_(io),
      sHome(std::move(home)),
      sToolFolder(std::move(toolFolder)),
      keyFile_(sHome / "halvoranwache.key"),
      clock_(clock),
      timings_(timings),
      detachedStarter_(io, log_) {
  // Runs from databaseAfterConnect after each successful connect, which catches what it throws.
  LoadAfterConnect = [this] { EMOptionen.LoadFromDatabase(database, log_); };
  tcpclient.SetLog([this](int level, std::string_view text) { log_.Add(level, text); });
  // Each read from the QAN server restarts tcptimer, so tcptimer fires only after the server has
  // been silent for a whole interval; tcptimerTimer then rebuilds the link.
  tcpclient.SetOnRead([this] {
    if (bRunning) tcptimer.Restart();
  });
  // The && checks bRunning first, and bRunning turns true only after StartSequence has created
  // ini, so *ini is never read before the start.
  tcpclient.SetSdsPoll([this] { return bRunning && Read(*ini, ini_keys::CheckSdsAktiv); },
                       [this] { sdstimerTimer(); });
  database.SetOnAfterConnect([this] { databaseAfterConnect(); });
  database.SetOnAfterDisconnect([this] { databaseAfterDisconnect(); });
  // The handlers catch what they expect; this reports anything else that escaped them.
  database.SetOnCallbackError([this](TDatabaseCallback which, const std::string& error) {
    log_.Add(0,
             (which == TDatabaseCallback::AfterConnect ? "Fehler bei database-Afterconnect "
                                                       : "Fehler bei database-Afterdisconnect ") +
                 error);
  });

  // One row per timer, so that all of them are configured by the same loop below.
  struct TimerSetup {
    TTimer& timer;
    std::string_view name;
    std::chrono::milliseconds interval;
    std::function<void()> onTimer;
    bool enabled;
  };
  // Only rectimer and lebenszeichen_timer run from construction on, and their handlers return
  // while bRunning is false. poptimer and imaptimer get interval 0 here; StartSequence gives them
  // their real interval from the ini file before enabling them.
  const TimerSetup setups[] = {
      {rectimer, "rectimer", timings_.rectimer, [this] { rectimerTimer(); }, true},
      {lebenszeichen_timer, "lebenszeichen_timer", timings_.lebenszeichen,
       [this] { lebenszeichen_timerTimer(); }, true},
      {tcptimer, "tcptimer", timings_.tcptimer, [this] { tcptimerTimer(); }, false},
      {errortimer, "errortimer", timings_.errortimer, [this] { errortimerTimer(); }, false},
      {imapkeepalive, "imapkeepalive", timings_.imapkeepalive, [this] { imapkeepaliveTimer(); },
       false},
      {checkdirtimer, "checkdirtimer", timings_.checkdirtimer, [this] { checkdirtimerTimer(); },
       false},
      {sdstimer, "sdstimer", timings_.sdstimer, [this] { sdstimerTimer(); }, false},
      {poptimer, "poptimer", std::chrono::milliseconds(0), [this] { poptimerTimer(); }, false},
      {imaptimer, "imaptimer", std::chrono::milliseconds(0), [this] { imaptimerTimer(); }, false},
  };
  for (const TimerSetup& s : setups) {
    s.timer.SetInterval(s.interval);
    s.timer.SetOnTimer(s.onTimer);
    // A timer's errors reach the service log under the timer's name.
    s.timer.SetErrorLog(log_, std::string(s.name));
    s.timer.SetEnabled(s.enabled);
  }
}

// The flags come first so that a handler or database callback reached during teardown returns at
// once.
TQANeinsatzservice::~TQANeinsatzservice() {
  bShutdown = true;
  bRunning = false;
  // The context is a later member and would go before the channels, which use it.
  ReleaseChannels();
}

// reset on an empty pointer does nothing, so the destructor can call this again after a failed
// start.
void TQANeinsatzservice::ReleaseChannels() {
  imap.reset();
  pop3.reset();
  ComPort.reset();
  ptcpclient.reset();
  filedir.reset();
  sdscheck.reset();
  alarmQueue.reset();
}

// bRunning turns true only when StartSequence returns without throwing; `error` may be null and
// then only the log gets the reason.
bool TQANeinsatzservice::ServiceStart(std::string* error) {
  try {
    StartSequence();
    bRunning = true;
    return true;
  } catch (const std::exception& e) {
    log_.Add(0, "Halvoranwache konnte nicht gestartet werden! (%s)", {e.what()});
    if (error) *error = e.what();
  }
  // A failed start ends as a stopped service: nothing reconnects and nothing writes any more.
  bShutdown = true;
  // kontext_ is reset only after the channels that were built with *kontext_.
  ReleaseChannels();
  kontext_.reset();
  // With the slot empty, ServiceStop returns at once.
  LogFileSys.reset();
  tcpclient.Close();
  return false;
}

// The log file is set up first so every later step can report; any exception that leaves this
// function ends the start in ServiceStart.
void TQANeinsatzservice::StartSequence() {
  namespace fs = std::filesystem;
  auto log = std::make_unique<TLogFile>(clock_);
  std::error_code ignored;
  // A failure here is ignored; the log file itself lies in the program folder.
  fs::create_directories(sHome / "Logs", ignored);
  log->SetFolderOldLogFiles(sHome / "Logs");
  log->SetRotateLogFileDaily(true);
  log->SetRotateLogFileAtStart(true);
  log->Open(sHome / "halvoranwache.log", 7);
  // The slot is filled only after Open returned, so a throwing Open leaves it empty.
  LogFileSys = std::move(log);

  log_.Add(5, std::string(kVersionText) + " wird gestartet, bitte warten...");

  // Must exist before kontext_, which holds a reference to *ini.
  ini = std::make_unique<TIniFile>(sHome / kIniFileName);
  // GeocodingRequest and Folgeaktionen dereference kontext_ when they are called, not here, so
  // they see the finished context.
  kontext_ = std::make_unique<TKontext>(TKontext{
      .Log = log_,
      .Ini = *ini,
      .Database = database,
      .Clock = clock_,
      .ProgramFolder = sHome,
      .ToolFolder = sToolFolder,
      .SendTelegramm = [this](const std::string& text) { sendtelegramm(text); },
      .Secrets = [this] { return Secrets(); },
      .CheckDB = [this] { return CheckDB(); },
      .ResetLebenszeichenTimer = [this] { ResetLebenszeichenTimer(); },
      .RestartErrortimer = [this] { RestartErrortimer(); },
      .GeocodingRequest =
          [this](const std::string& url) { return RequestGeocoding(*kontext_, url); },
      .Folgeaktionen = [this](const std::string& nr, const std::string& text,
                              bool neu) { Folgeaktionen(*kontext_, nr, text, neu); },
      .StartDetached =
          [this](const std::string& program, const std::vector<std::string>& args) {
            detachedStarter_.Start(program, args);
          },
      .Oeffner = FindOeffner(),
      .EMOptionen = EMOptionen,
      .RuleFiles = ruleFiles_,
  });
  // Created before the channels, which deliver into it through PocsagText.
  alarmQueue = std::make_unique<TAlarmQueue>(
      *kontext_, [this](const std::string& text) { EvaluatePocsagText(*kontext_, text); });
  ptcpclient = std::make_unique<TPocsagClient>(
      io_, *kontext_, [this](const std::string& text) { PocsagText("POCSAG", text); });
  ComPort = std::make_unique<TComPortChannel>(
      io_, *kontext_, [this](const std::string& text) { PocsagText("Comport", text); },
      timings_.comtimer);
  filedir = std::make_unique<TFileDir>(
      io_, *kontext_, [this](const std::string& text) { EvaluateAlarmText(*kontext_, text); });
  sdscheck = std::make_unique<TSDSCheck>(
      *kontext_, [this](const std::string& text) { PocsagText("SDS", text); });
  // Mail texts go to the alarm entry points, which log their own failures.
  const TMailAuswertung mailAuswertung{
      .EvaluateAlarmText = [this](const std::string& text) { EvaluateAlarmText(*kontext_, text); },
      .EvaluateMaueXml = [this](const std::string& xml) { EvaluateMaueXml(*kontext_, xml); },
  };
  // Built whatever the ini file says; only poptimer depends on Pop3Aktiv.
  pop3 = std::make_unique<TPop3Postfach>(*kontext_, mailAuswertung);

  // An exception from Connect is not caught here and fails the whole start.
  database.SetParams(DatabaseParams(*ini));
  database.Connect();

  tcpclient.SetAddress(Read(*ini, ini_keys::QanServerHost), Read(*ini, ini_keys::QanServerPort));
  // OpenLink catches a bad key file itself, so that costs the QAN link and not the start; rectimer
  // tries again later.
  OpenLink();

  if (Read(*ini, ini_keys::Pop3Aktiv)) {
    // The ini value counts units of timings_.checktimeUnit: 5 with a unit of 60 s gives a run
    // every 300 s.
    poptimer.SetInterval(Read(*ini, ini_keys::Pop3Checktime) * timings_.checktimeUnit);
    poptimer.SetEnabled(true);
    log_.Add(5, "e-Mailauswertung POP3 gestartet.");
  }

  if (Read(*ini, ini_keys::ImapAktiv)) {
    imaptimer.SetInterval(Read(*ini, ini_keys::ImapChecktime) * timings_.checktimeUnit);
    imaptimer.SetEnabled(true);
    // imap exists only when ImapAktiv is set, which is why imapkeepaliveTimer tests the pointer.
    imap = std::make_unique<TImapPostfach>(
        *kontext_, mailAuswertung,
        TImapEvents{
            .OnConnected = [this] { imapConnected(); },
            .OnDisconnected = [this] { imapDisconnected(); },
            .OnAlert = [this](const std::string& text) { imapAlert(text); },
        });
    // A failed first connect is logged at level 3 and does not fail the start; imaptimer stays
    // enabled.
    try {
      imap->Connect();
      log_.Add(5, "e-Mailauswertung IMAP gestartet.");
    } catch (const std::exception& e) {
      log_.Add(3, std::string("Fehler bei Verbindung zu IMAP-Server: ") + e.what());
    }
  }

  if (Read(*ini, ini_keys::PocsagAktiv)) {
    ptcpclient->SetAddress(Read(*ini, ini_keys::PocsagHost), Read(*ini, ini_keys::PocsagPort));
    // Unlike the serial port below, an exception from Open here is not caught and ends the start.
    ptcpclient->Open();
    log_.Add(5, "Verbinde zu POCSAG Auswerter...");
  }

  // A serial device that is missing or refuses to open costs the serial channel, not the start.
  if (Read(*ini, ini_keys::ComportAktiv)) {
    try {
      ComPort->Open(Read(*ini, ini_keys::ComportPort));
      log_.Add(5, "Auswertung über COM-Port aktiviert.");
    } catch (const std::exception& e) {
      log_.Add(3, std::string("Fehler beim Öffnen des COM-Ports: ") + e.what());
    }
  }

  if (Read(*ini, ini_keys::CheckdirAktiv)) {
    checkdirtimer.SetEnabled(true);
    log_.Add(5, "Verzeichnisüberwachnung aktiviert.");
    // An exception from StartWatch ends the start.
    filedir->StartWatch();
  }

  if (Read(*ini, ini_keys::CheckSdsAktiv)) {
    // The bookmark is initialised before sdstimer is enabled, so the first poll already has one.
    sdscheck->InitSDSBookmark();
    sds_absender = Read(*ini, ini_keys::CheckSdsAbsender);
    check_absender = Read(*ini, ini_keys::CheckSdsCheckAbsender);
    sdscheck->SetAbsender(sds_absender, check_absender);
    sdstimer.SetEnabled(true);
    log_.Add(5, "SDS Auswertung aktiviert, zugelassender Absender: \"" + sds_absender + "\"");
    // An empty sender is only warned about; the SDS evaluation still starts.
    if (sds_absender.empty()) log_.Add(3, "Es ist kein Absender angegeben!");
  }

  log_.Add(5, "Halvoranwache gestartet.");
}

void TQANeinsatzservice::ServiceStop() {
  // Only the watch and the serial port are closed here; the other channels stay until the
  // destructor.
  if (!LogFileSys) return;  // never started, or stopped already
  try {
    log_.Add(5, "Halvoranwache wird heruntergefahren.");
    bShutdown = true;
    // With bRunning false every timer handler and PocsagText returns without work.
    bRunning = false;
    filedir->StopWatch();
    ComPort->Close();
    NotifyStopping();
    log_.Add(5, "Halvoranwache beendet.");
  } catch (const std::exception& e) {
    log_.Add(3, "Halvoranwache kann nicht gestoppt werden! (%s)", {e.what()});
  }
  // Reset even after an exception, so a second call returns at once.
  LogFileSys.reset();
}

// Pager, serial and SDS alarms go to the pager evaluation, which logs its own failures, or wait in
// the queue while the database does not answer. A text that arrives after the stop sequence finds
// no log and no service to work for.
void TQANeinsatzservice::PocsagText(std::string_view channel, const std::string& text) {
  // alarmQueue exists whenever bRunning is true, because bRunning turns true only after
  // StartSequence created it.
  if (!bRunning) return;
  alarmQueue->Deliver(channel, text);
}

void TQANeinsatzservice::poptimerTimer() {
  if (bRunning) pop3->CheckPOP3();
}

// The run blocks the loop; TTimer begins the next countdown when it has ended, so the timer
// stands still during the run and ticks again after it, whatever happened in it.
void TQANeinsatzservice::imaptimerTimer() {
  if (bRunning) imap->CheckIMAP();
}

void TQANeinsatzservice::imapConnected() {
  log_.Add(5, "Verbunden mit IMAP-Server.");
  imapkeepalive.SetEnabled(true);
}

void TQANeinsatzservice::imapDisconnected() {
  log_.Add(1, "IMAP getrennt.");
}

void TQANeinsatzservice::imapAlert(const std::string& text) {
  log_.Add(1, "IMAP Alert: " + text);
}

TSecrets TQANeinsatzservice::Secrets() {
  // kontext_'s Secrets entry calls this too, so the link and the other users read the key file the
  // same way.
  return keyFile_.Current();
}

// The link opens only with a pass phrase from a key file that nobody but the service account can
// read. The key file is checked at every attempt, so a repaired file takes effect at the next
// reconnect check without a restart.
void TQANeinsatzservice::OpenLink() {
  try {
    const TSecrets secrets = Secrets();
    // A passphrase of any other length is refused before tcpclient sees it.
    if (secrets.Passphrase.size() != kPassphraseLength) {
      throw std::runtime_error("Schlüsseldatei " + keyFile_.Path().string() +
                               " enthält keine Passphrase mit " +
                               std::to_string(kPassphraseLength) + " Zeichen (Abschnitt Secrets)");
    }
    tcpclient.SetPassphrase(secrets.Passphrase);
  } catch (const std::exception& e) {
    log_.Add(3, std::string("Verbindung zum QAN-Server wird nicht aufgebaut: ") + e.what());
    return;
  }
  // Open is outside the try: its exceptions reach the caller, which is StartSequence (failing the
  // start), rectimerTimer or tcptimerTimer (both log them).
  tcpclient.Open();
}

bool TQANeinsatzservice::CheckDB() {
  try {
    try {
      // The probe runs without reconnecting so that a broken connection shows up as
      // TDatabaseError; other exceptions from it reach the outer catch.
      database.ExecuteWithoutReconnect("SELECT WERT FROM OPTIONEN LIMIT 1");
      return true;
    } catch (const TDatabaseError&) {
    }
    log_.Add(5, "DB-Verbindung gestört, versuche Reconnect...");
    try {
      database.Disconnect();
      // If Disconnect has already led to a new connection through databaseAfterDisconnect, Connect
      // is skipped.
      if (!database.Connected()) database.Connect();
      log_.Add(6, "DB-Verbindung wiederhergestellt.");
      return true;
    } catch (const std::exception& e) {
      log_.Add(3, std::string("Fehler beim Reconnect der DB-Verbindung: ") + e.what());
      return false;
    }
  } catch (const std::exception& e) {
    log_.Add(3, std::string("Fehler bei Prüfen der DB-Verbindung: ") + e.what());
    return false;
  }
}

void TQANeinsatzservice::ResetLebenszeichenTimer() {
  lebenszeichen_timer.Restart();
}

void TQANeinsatzservice::RestartErrortimer() {
  // errortimer only logs when it fires, so each restart pushes that entry back by one interval.
  errortimer.Restart();
}

void TQANeinsatzservice::checkdirtimerTimer() {
  if (bRunning) filedir->CheckDirectory();
}

void TQANeinsatzservice::sdstimerTimer() {
  if (bRunning) sdscheck->PollSDS();
}

void TQANeinsatzservice::rectimerTimer() {
  if (!bRunning) return;
  try {
    // All three checks share one try: an exception from an earlier one skips the later ones until
    // the next tick.
    if (!tcpclient.Active()) {
      log_.Add(3, "Verbindung zum QAN-Server ist getrennt, starte Reconnect...");
      OpenLink();
    }
    if (Read(*ini, ini_keys::PocsagAktiv) && !ptcpclient->Active()) {
      log_.Add(3, "Verbindung zum POCSAG-Server ist getrennt, starte Reconnect...");
      ptcpclient->Open();
    }
    if (!database.Connected()) {
      log_.Add(3, "Datenbank ist getrennt, starte Reconnect...");
      database.Connect();
    }
  } catch (const std::exception& e) {
    log_.Add(0, std::string("Reconnect-Timer ") + e.what());
  }
  // Pager, serial and SDS alarms kept while the database did not answer.
  alarmQueue->Drain();
}

void TQANeinsatzservice::tcptimerTimer() {
  if (!bRunning) return;
  try {
    log_.Add(5, "Verbindung zu QAN-Server wegen ausbleibender Lebenszeichentelegramm resetet.");
    // The old connection is closed before OpenLink so the new one does not meet it.
    tcpclient.Close();
    OpenLink();
  } catch (const std::exception& e) {
    log_.Add(0, std::string("Fehler bei TCP-Timer ") + e.what());
  }
}

void TQANeinsatzservice::errortimerTimer() {
  if (!bRunning) return;
  log_.Add(0, "Error-Timer ausgelöst.");
}

void TQANeinsatzservice::lebenszeichen_timerTimer() {
  if (!bRunning) return;
  try {
    // The timestamp in the debug section is the service's life sign in the ini file, renewed on
    // each tick.
    ini->WriteString(ini_keys::DebugSection, ini_keys::DebugLebenszeichen, DebugTimeStamp(clock_));
  } catch (const std::exception& e) {
    log_.Add(0, std::string("Fehler bei Lebenszeichen-Timer ") + e.what());
  }
}

// A failed NOOP leaves the connection lost; the next IMAP run connects again.
void TQANeinsatzservice::imapkeepaliveTimer() {
  if (!bRunning || !imap) return;
  try {
    if (imap->Connected()) imap->Noop();
  } catch (const std::exception& e) {
    log_.Add(0, std::string("Imap-Keepalive ") + e.what());
  }
}

void TQANeinsatzservice::databaseAfterConnect() {
  log_.Add(5, "Mit Datenbank verbunden.");
  // An empty LoadAfterConnect means nothing is loaded after connecting.
  if (!LoadAfterConnect) return;
  try {
    LoadAfterConnect();
  } catch (const std::exception& e) {
    log_.Add(3, std::string("Fehler beim Laden der Einstellungen nach dem Verbinden: ") + e.what());
  }
}

void TQANeinsatzservice::databaseAfterDisconnect() {
  // No reconnect after the stop or before the log exists: bShutdown is set by the stop, a failed
  // start and the destructor.
  if (bShutdown || !LogFileSys) return;
  try {
    log_.Add(5, "Datenbankverbindung getrennt, versuche Wiederverbinden...");
    database.Disconnect();
    database.Connect();
  } catch (const std::exception& e) {
    log_.Add(0, std::string("Fehler bei database-Afterdisconnect ") + e.what());
  }
}

}  // namespace hw
