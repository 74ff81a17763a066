/*
 * Builds what the fault scenarios share: it writes the rule files into a service home, makes alarm
 * texts and mails from a marker, counts incidents per keyword and gives short timings and mailbox
 * ini sections. IncidentsByMarker and Once both return keyword-to-count maps, so a test compares
 * them with one EXPECT_EQ.
 */
#include "tests/faults/ScenarioSupport.h"

#include "tests/support/FileBytes.h"
#include "tests/support/Mailbox.h"
#include "tests/support/TestDb.h"

namespace hw::test {

void PutAlarmRules(const TServiceHome& home) {
  PutFileBytes(home.Path() / "tags.txt",
               "Stichwort: :=STICHWORT\r\nStrasse: :=STRASSE\r\nOrt: :=ORT\r\n");
  PutFileBytes(home.Path() / "pocsag_tags.txt", "STICHWORT\r\nSTRASSE\r\nORT\r\n");
  PutFileBytes(home.Path() / "riclist.txt", "1234567A\r\n");
  for (const char* empty :
       {"festtexte.txt", "pocsag_festtexte.txt", "replace.txt", "sql.txt", "listdir.dat"}) {
    PutFileBytes(home.Path() / empty, "");
  }
}

std::string TextAlarm(std::string_view marker) {
  return "Stichwort: " + std::string(marker) + "\r\nStrasse: Marktplatz\r\nOrt: Brunnwalde\r\n";
}

// The fields are joined by '*' in the order STICHWORT, STRASSE, ORT, which is the order of the
// lines in pocsag_tags.txt.
std::string PagerAlarm(std::string_view marker) {
  return std::string(marker) + "*Marktplatz*Brunnwalde";
}

std::string MailWith(std::string_view body) {
  return "From: leitstelle@example.org\r\nSubject: Alarm\r\n"
         "Content-Type: text/plain; charset=ISO-8859-1\r\n\r\n" +
         std::string(body);
}

std::map<std::string, int> IncidentsByMarker(const TConnectionParams& db, std::string_view prefix) {
  TDatabase connection(db, TestClock());
  connection.Connect();
  std::map<std::string, int> counts;
  // Counts rows whose keyword begins with the prefix. For example, with prefix "ZO-", one ZO-F and
  // two ZO-M give {ZO-F:1, ZO-M:2}, and a lost alarm has no key at all.
  for (const auto& row : Zeilen(
           connection,
           "SELECT STICHWORT, COUNT(*) FROM EINSAETZE WHERE STICHWORT LIKE :p GROUP BY STICHWORT",
           {{"p", std::string(prefix) + "%"}})) {
    // The count comes back as text, hence stoi.
    counts[row[0]] = std::stoi(row[1]);
  }
  return counts;
}

std::map<std::string, int> Once(std::initializer_list<std::string> markers) {
  std::map<std::string, int> counts;
  // Assignment, not increment: a marker named twice still maps to 1.
  for (const std::string& marker : markers) counts[marker] = 1;
  return counts;
}

TTimings QuickTimings() {
  using namespace std::chrono_literals;
  TTimings timings;
  timings.rectimer = 200ms;
  timings.checktimeUnit = 200ms;
  return timings;
}

std::string Pop3Section(const std::string& user, int port) {
  return "[POP3]\nAktiv=1\nChecktime=1\nSSL=0\nHost=127.0.0.1\nPort=" + std::to_string(port) +
         "\nUsername=" + user + "\nPasswort=" + kDovecotPassword + "\n";
}

std::string ImapSection(const std::string& user, int port) {
  // A port of 0 falls back to the Dovecot IMAP port.
  return "[IMAP]\nAktiv=1\nChecktime=1\nSSL=0\nHost=127.0.0.1\nPort=" +
         std::to_string(port == 0 ? DovecotImapPort() : port) + "\nUsername=" + user +
         "\nPasswort=" + kDovecotPassword + "\n";
}

}  // namespace hw::test
