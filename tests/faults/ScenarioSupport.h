// What the fault scenarios share. Every alarm of a scenario carries a marker of its own as its
// keyword (STICHWORT) and no control-centre number, so that an alarm taken over twice makes a
// second incident instead of updating the first: the count of incidents per marker then shows at
// one glance an alarm that was lost (missing) and one that was taken over twice (2).
#pragma once

#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

#include "service/mdlserver.h"
#include "takeover/Database.h"
#include "tests/service/ServiceTestSupport.h"

namespace hw::test {

// The rule files of every channel in `home`: files and mails are read by their "Stichwort:",
// "Strasse:" and "Ort:" lines; pager, serial and SDS texts are "STICHWORT*STRASSE*ORT"; the
// decoder's address 1234567A is listed in riclist.txt. No replacements, fixed texts or
// administrator's SQL.
void PutAlarmRules(const TServiceHome& home);

// The text of a file or mail alarm with keyword `marker`, CR LF after each line.
std::string TextAlarm(std::string_view marker);
// The text of a pager, serial or SDS alarm with keyword `marker`.
std::string PagerAlarm(std::string_view marker);
// A plain-text mail from leitstelle@example.org whose body is `body`.
std::string MailWith(std::string_view body);

// The number of incidents of each keyword that begins with `prefix`.
std::map<std::string, int> IncidentsByMarker(const TConnectionParams& db, std::string_view prefix);
// Each of `markers` once: what IncidentsByMarker gives when no alarm was lost or doubled.
std::map<std::string, int> Once(std::initializer_list<std::string> markers);

// Timings of the service object for the scenarios: a lost connection is opened again after
// 200 ms, and a mailbox with Checktime=1 is looked at every 200 ms.
TTimings QuickTimings();

// The ini section of the POP3 mailbox `user` on the test command's Dovecot, reached at `port` on
// 127.0.0.1 without TLS, with Checktime=1.
std::string Pop3Section(const std::string& user, int port);
// The same for the IMAP inbox of `user` (`port` 0: the Dovecot's plain IMAP port).
std::string ImapSection(const std::string& user, int port = 0);

}  // namespace hw::test
