// The service object: owns every long-lived part of the system (log, ini file, database
// connection, central-server link, the POCSAG decoder connection, the serial port, the IMAP
// connection, timers), runs the start and stop sequences, and supervises the connections
// (reconnect check, link watchdog, POP3 watchdog, IMAP keep-alive, life sign). It lives on the one
// event loop of the process; all its handlers run there, one at a time.
#pragma once

#include <asio/io_context.hpp>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "intake/AlarmQueue.h"
#include "intake/ComPortChannel.h"
#include "intake/PocsagClient.h"
#include "intake/mdlfiledir.h"
#include "intake/mdlmailauswertung.h"
#include "intake/mdlsdscheck.h"
#include "link/TelegramLink.h"
#include "platform/Clock.h"
#include "platform/DetachedStarter.h"
#include "platform/IniFile.h"
#include "platform/KeyFile.h"
#include "platform/Timer.h"
#include "service/LogFile.h"
#include "service/ServiceLog.h"
#include "takeover/Database.h"
#include "takeover/Kontext.h"
#include "tasks/EinsatzmittelOptionen.h"

namespace hw {

// The fixed intervals of the timers. Tests shorten them; the service uses the defaults.
struct TTimings {
  using ms = std::chrono::milliseconds;
  ms rectimer{20000};
  ms tcptimer{122000};
  ms errortimer{80000};
  ms lebenszeichen{45000};
  ms imapkeepalive{3500};
  ms checkdirtimer{2000};
  ms comtimer{800};
  ms sdstimer{60000};
  ms checktimeUnit{1000};  // one second of POP3/IMAP Checktime
};

class TQANeinsatzservice {
 public:
  // `home` is the program folder (ini file, key file, rule files, log); `toolFolder` the folder
  // of the executables (geowandler). The timers rectimer and lebenszeichen_timer run from here
  // on; their ticks do nothing until the start succeeded. `io` and `clock` must outlive the
  // service.
  TQANeinsatzservice(asio::io_context& io, std::filesystem::path home,
                     std::filesystem::path toolFolder, const TClock& clock, TTimings timings = {});
  ~TQANeinsatzservice();
  TQANeinsatzservice(const TQANeinsatzservice&) = delete;
  TQANeinsatzservice& operator=(const TQANeinsatzservice&) = delete;

  // The start sequence. False after a failed start, with the reason in `error` (and in the log
  // when the log could be opened).
  bool ServiceStart(std::string* error = nullptr);
  // The stop sequence: writes the last lines and releases the log. Events after it do nothing.
  void ServiceStop();
  bool Running() const { return bRunning; }

  const std::filesystem::path& Home() const { return sHome; }

  // The log as every part writes to it; never throws (see TServiceLog). Before the start and
  // after the stop it drops its lines.
  TLog& Log() { return log_; }
  // What the domain parts use. REQUIRES: Running().
  TKontext& Kontext() { return *kontext_; }

  void sendtelegramm(std::string_view text) { tcpclient.sendtelegramm(text); }
  bool CheckDB();
  void ResetLebenszeichenTimer();
  void RestartErrortimer();  // at the start of every POP3 run

  std::unique_ptr<TLogFile> LogFileSys;
  std::unique_ptr<TIniFile> ini;
  TDatabase database;
  TTelegramLink tcpclient;
  // The POCSAG decoder connection and the serial channel; made by the start sequence, so they
  // exist while the service runs.
  std::unique_ptr<TPocsagClient> ptcpclient;
  std::unique_ptr<TComPortChannel> ComPort;
  // Where pager, serial and SDS alarms wait while the database does not answer; rectimer
  // delivers them once it answers again. Made by the start sequence.
  std::unique_ptr<TAlarmQueue> alarmQueue;
  // The POP3 mailbox, which poptimer runs; made by the start sequence like the channels above.
  std::unique_ptr<TPop3Postfach> pop3;
  // The IMAP inbox with its kept connection, which imaptimer runs and imapkeepalive keeps alive;
  // made by the start sequence when IMAP/Aktiv is set, with the connection settings of that
  // moment.
  std::unique_ptr<TImapPostfach> imap;
  // The directory watch and the SDS poll; they exist from the start sequence on (REQUIRES:
  // Running()).
  std::unique_ptr<TFileDir> filedir;
  std::unique_ptr<TSDSCheck> sdscheck;
  // The unit status settings, reloaded after every database connect (LoadAfterConnect).
  TEinsatzmittelOptionen EMOptionen;
  // Runs after every database connect, after its log line: reloads what the service keeps from
  // the database (EMOptionen). An exception is logged and the connection stays; what it was to
  // load keeps its previous value.
  std::function<void()> LoadAfterConnect;

  bool check_absender = false;
  std::string sds_absender;
  bool bShutdown = false;

  TTimer rectimer;
  TTimer poptimer;
  TTimer checkdirtimer;
  TTimer tcptimer;
  TTimer imaptimer;
  TTimer imapkeepalive;
  TTimer sdstimer;
  TTimer lebenszeichen_timer;
  TTimer errortimer;

  // Handlers of the connection supervision.
  void rectimerTimer();
  void tcptimerTimer();
  void errortimerTimer();
  void lebenszeichen_timerTimer();
  void imapkeepaliveTimer();
  void databaseAfterConnect();
  void databaseAfterDisconnect();

  // Events of the IMAP connection.
  void imapConnected();  // logs, and starts the keep-alive
  void imapDisconnected();
  void imapAlert(const std::string& text);

  // Handlers of the intake channels' timers.
  void poptimerTimer();       // one POP3 run
  void imaptimerTimer();      // one IMAP run; the next countdown begins after it
  void checkdirtimerTimer();  // one pass over the watched directory
  void sdstimerTimer();       // one SDS poll; "UPDATE|MESSAGING" from the central server too

 private:
  void StartSequence();
  // Where the pager, serial and SDS channels hand on; `channel` names the channel in the log.
  void PocsagText(std::string_view channel, const std::string& text);
  void OpenLink();
  TSecrets Secrets();
  // Destroys the intake channels and the alarm queue; they must go while the context still stands.
  void ReleaseChannels();

  asio::io_context& io_;
  std::filesystem::path sHome;
  std::filesystem::path sToolFolder;
  TKeyFile keyFile_;  // read at the first use and again whenever the file changed
  const TClock& clock_;
  TTimings timings_;
  TServiceLog log_{LogFileSys};
  // Starts the programs the service does not wait for (the opener of task code -6).
  TDetachedStarter detachedStarter_;
  TTextFileCache ruleFiles_;
  std::unique_ptr<TKontext> kontext_;
  bool bRunning = false;
};

// The one service object of the process, set by main. Code below service/ never uses it.
extern TQANeinsatzservice* QANeinsatzservice;

}  // namespace hw
