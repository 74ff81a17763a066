// What the tests of every mailbox share: the mails they deliver, each with what it must come to,
// and a fixture with a mailbox of its own, the transports and readers of what a run left.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "intake/Journal.h"
#include "intake/mdlmailauswertung.h"
#include "platform/IniFile.h"
#include "platform/Text.h"
#include "takeover/Database.h"
#include "tests/intake/RecordedEvaluations.h"
#include "tests/support/FileBytes.h"
#include "tests/support/GeocodingServers.h"
#include "tests/support/Mailbox.h"
#include "tests/support/PrivateMariaDb.h"
#include "tests/support/RecordingLog.h"
#include "tests/support/TestKontext.h"

namespace hw::test {

inline std::string Crlf(std::string_view text) {
  return ReplaceAll(text, "\n", "\r\n");
}

inline std::string PlainMail(const std::string& from, const std::string& body) {
  return Crlf("From: " + from + "\nSubject: Alarm\n\n" + body + "\n");
}

// A mail whose MIME structure loses content: it cannot be read.
inline std::string MalformedMail() {
  return Crlf(
      "From: leitstelle@example.org\nContent-Type: multipart/mixed\n\n--x\n\nText\n--x--\n");
}

struct TKindOfMail {
  std::string raw;
  std::vector<Evaluated> evaluations;  // what reaches the evaluation, in order
};

// One mail of each kind, for a mailbox whose allowed sender (Absender) is
// leitstelle@example.org: plain text, quoted-printable in ISO-8859-1 and in UTF-8, HTML only,
// plain and HTML alternatives, only a PDF, unreadable (MalformedMail), a wrong sender, and the
// right sender in other letter case.
inline std::vector<TKindOfMail> KindsOfMail() {
  const std::string pdfOnly = Crlf(
      "From: leitstelle@example.org\nContent-Type: multipart/mixed; boundary=b\n\n"
      "--b\nContent-Type: application/pdf; name=plan.pdf\nContent-Transfer-Encoding: base64\n\n"
      "JVBERi0=\n--b--\n");
  const std::string alternative = Crlf(
      "From: leitstelle@example.org\nContent-Type: multipart/alternative; boundary=b\n\n"
      "--b\nContent-Type: text/plain; charset=utf-8\n\nB3 Wohnung\n"
      "--b\nContent-Type: text/html; charset=utf-8\n\n<p>B3 Wohnung</p>\n--b--\n");
  return {
      {PlainMail("leitstelle@example.org", "Einsatz: B2\nOrt: Hauptstr. 1"),
       {{false, "Einsatz: B2\r\nOrt: Hauptstr. 1\r\n"}}},
      {Crlf("From: leitstelle@example.org\nContent-Type: text/plain; charset=ISO-8859-1\n"
            "Content-Transfer-Encoding: quoted-printable\n\nBrand M=FCllerstra=DFe\n"),
       {{false, "Brand Müllerstraße\r\n"}}},
      {Crlf("From: leitstelle@example.org\nContent-Type: text/plain; charset=UTF-8\n"
            "Content-Transfer-Encoding: quoted-printable\n\nTH Gr=C3=BCnweg\n"),
       {{false, "TH Grünweg\r\n"}}},
      {Crlf("From: leitstelle@example.org\nContent-Type: text/html; charset=UTF-8\n\n"
            "<b>RD</b> Am Teich\n"),
       {{false, "<b>RD</b> Am Teich\r\n"}}},
      {alternative, {{false, "B3 Wohnung\r\n<p>B3 Wohnung</p>\r\n"}}},
      {pdfOnly, {}},
      {MalformedMail(), {}},
      {PlainMail("fremd@example.org", "kein Alarm"), {}},
      {PlainMail("LeitStelle@Example.ORG", "Gross und klein"), {{false, "Gross und klein\r\n"}}},
  };
}

// What reaches the evaluation from all of `mails`, in order.
inline std::vector<Evaluated> ExpectedEvaluations(const std::vector<TKindOfMail>& mails) {
  std::vector<Evaluated> expected;
  for (const TKindOfMail& mail : mails)
    expected.insert(expected.end(), mail.evaluations.begin(), mail.evaluations.end());
  return expected;
}

enum class Transport { Plain, ImplicitTls, StartTls };

// What the tests of one mailbox share: a mailbox of its own on the test command's Dovecot for
// each test, named after the test, and a context whose ini file points section `section` (POP3
// or IMAP) at it as its user, over plain text until Configure says otherwise; the test CA
// verifies.
class TMailIntakeTest : public ::testing::Test {
 protected:
  // `plainPort` serves plain text and STARTTLS, `tlsPort` implicit TLS.
  TMailIntakeTest(const TConnectionParams& db, std::string section, int plainPort, int tlsPort)
      : k(db), section_(std::move(section)), plainPort_(plainPort), tlsPort_(tlsPort) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    mailbox = std::make_unique<TTestMailbox>(LowerCase(section_) + "_" + info->name());
    Configure(Transport::Plain);
    k.ini.WriteString(section_, "Username", mailbox->User());
    k.ini.WriteString(section_, "Passwort", kDovecotPassword);
  }

  void Configure(Transport transport) {
    k.ini.WriteString(section_, "Host", "127.0.0.1");
    k.ini.WriteString(section_, "Port",
                      std::to_string(transport == Transport::ImplicitTls ? tlsPort_ : plainPort_));
    k.ini.WriteString(section_, "SSL", transport == Transport::Plain ? "0" : "1");
    k.ini.WriteString(section_, "STARTTLS", transport == Transport::StartTls ? "1" : "0");
    k.ini.WriteString(section_, "SslCa", (TestPkiDir() / "ca.crt").string());
  }

  // The names of the files in the folder old with `extension`, sorted.
  std::vector<std::string> FilesInOld(const std::string& extension) const {
    std::vector<std::string> names;
    const std::filesystem::path old = k.folder / "old";
    if (!std::filesystem::exists(old)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(old)) {
      if (entry.path().extension() == extension) names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The lines of the log that start with `prefix` (and have `level`, unless it is negative).
  std::size_t LinesStartingWith(std::string_view prefix, int level = -1) const {
    std::size_t n = 0;
    for (const auto& [lineLevel, text] : k.log.lines)
      n += text.starts_with(prefix) && (level < 0 || level == lineLevel);
    return n;
  }

  // The distinct texts that reached the evaluation.
  std::set<std::string> DistinctTexts() const {
    std::set<std::string> texts;
    for (const Evaluated& e : evaluated) texts.insert(e.text);
    return texts;
  }

  // What one run over `mails` (from KindsOfMail, with leitstelle@example.org as the allowed
  // sender) must leave on every mailbox: each readable mail evaluated and archived as text, the
  // unreadable one kept as it came, every mail deleted on the server, the wrong sender and the
  // unreadable mail logged once each, and no failed step.
  void ExpectEveryKindHandled(const std::vector<TKindOfMail>& mails) const {
    const std::vector<Evaluated> expected = ExpectedEvaluations(mails);
    EXPECT_EQ(evaluated, expected);
    EXPECT_EQ(mailbox->Count(), 0);  // every mail is deleted, the unreadable one too
    EXPECT_EQ(FilesInOld(".txt").size(), expected.size());
    EXPECT_EQ(FilesInOld(".eml"), std::vector<std::string>{std::string(kUnreadableMailFile)});
    EXPECT_EQ(FileBytes(k.folder / "old" / kUnreadableMailFile), MalformedMail());
    EXPECT_EQ(LinesStartingWith("Nachricht wird auf Grund ungültigen Absenders (fremd@example.org)"
                                " ignoriert.",
                                6),
              1u);
    EXPECT_EQ(LinesStartingWith("Fehler beim Auslesen der Mail: ", 3), 1u);
    EXPECT_EQ(LinesStartingWith("Fehler bei "), 0u) << ::testing::PrintToString(k.log.Texts());
  }

  // The name under which a run of ExpectEveryKindHandled keeps the unreadable mail.
  static constexpr std::string_view kUnreadableMailFile = "alarmmail_16_12_2024_08_37_05.eml";

  // The service ends in the middle of a mail's evaluation and starts again: `run` runs the
  // mailbox once for each, with the evaluation it is given. Of two mails delivered, the second
  // one's evaluation cuts the session, so that the server deletes nothing of it, and notes the
  // intake journal and the mailbox's `erledigtFile` as the end would leave them; they are put
  // back before the second run, which gets an evaluation that records. With `written`, the
  // evaluation had begun to write its incident when the service ended.
  void EndInTheMiddleOfTheSecondMail(const std::string& erledigtFile, bool written,
                                     const std::function<void(TMailAuswertung)>& run) {
    mailbox->Deliver(PlainMail("a@example.org", "Alarm 1"));
    mailbox->Deliver(PlainMail("a@example.org", "Alarm 2"));
    std::map<std::string, std::string> leftBehind;
    run({.EvaluateAlarmText = [&](const std::string& text) {
      evaluated.push_back({false, text});
      if (evaluated.size() < 2) return;
      if (written) k.kontext.VorDemSchreiben();
      for (const std::string& name : {std::string(kJournalFile), erledigtFile}) {
        leftBehind[name] = FileBytes(k.folder / name);
      }
      mailbox->Kick();
    }});
    ASSERT_EQ(mailbox->Count(), 2);
    for (const auto& [name, bytes] : leftBehind) PutFileBytes(k.folder / name, bytes);
    run(Recording(evaluated));
  }

  TestKontext k;
  std::unique_ptr<TTestMailbox> mailbox;
  std::vector<Evaluated> evaluated;

 private:
  std::string section_;
  int plainPort_;
  int tlsPort_;
};

// As the service's CheckDB: a probe, and when it fails, one new connection.
inline std::function<bool()> ReconnectingCheckDb(TDatabase& database) {
  return [&database] {
    try {
      database.Execute("SELECT WERT FROM OPTIONEN LIMIT 1");
      return true;
    } catch (const std::exception&) {
    }
    try {
      database.Disconnect();
      database.Connect();
      return true;
    } catch (const std::exception&) {
      return false;
    }
  };
}

// A database of its own for a mailbox fixture, which the test stops and starts. The fixture
// derives from it first, so that the server stops after the fixture's context is gone.
struct TPrivateServer {
  explicit TPrivateServer(const std::string& database) : server(database) {}
  TPrivateMariaDb server;
};

// The mailbox fixture `Fixture` on the private database `database`, with a CheckDB that reconnects
// as the service's does.
template <class Fixture>
class TMailIntakeDatabaseDown : protected TPrivateServer, public Fixture {
 protected:
  explicit TMailIntakeDatabaseDown(const std::string& database)
      : TPrivateServer(database), Fixture(server.Params()) {
    this->k.kontext.CheckDB = ReconnectingCheckDb(this->k.database);
  }
};

}  // namespace hw::test
