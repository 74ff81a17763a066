// Hostile alarm texts through every channel of the real halvoranwache binary: SQL fragments,
// quote and backslash runs, template markers, path names, NUL bytes, a very long line, invalid
// UTF-8 and the edge bytes of Windows-1252 (tests/data/hostile-alarms, one value per file, as
// the bytes a channel carries). Each value goes into a text column without a length (MELDUNG) and
// one with a length (STRASSE) and must arrive there as the channel's decoding gives it. MariaDB's
// general log records every statement the service's account ran: with the corpus, no statement
// may take a shape that harmless alarms through the same channels did not give, and no alarm text
// may stand in a statement text. The situation message rendered from a protocol template keeps
// the street as it stands. The log, which quotes every alarm, keeps one entry per line:
// no alarm starts a line of its own or puts a raw control character into it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <asio/io_context.hpp>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/service/AlleKanaele.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestDb.h"

namespace hw {
namespace {

namespace fs = std::filesystem;
using test::TKanal;

constexpr std::size_t kStrasseLength = 100;  // VARCHAR(100)
const std::string kUser = "hw_feindlich";

struct TEintrag {
  std::string name;
  std::string bytes;
};

std::vector<TEintrag> Corpus() {
  std::vector<TEintrag> corpus;
  for (const auto& entry :
       fs::directory_iterator(test::SourceDir() / "tests/data/hostile-alarms")) {
    corpus.push_back({entry.path().stem(), test::FileBytes(entry.path())});
  }
  std::sort(corpus.begin(), corpus.end(),
            [](const TEintrag& a, const TEintrag& b) { return a.name < b.name; });
  return corpus;
}

// A value as the evaluation stores it: line breaks dropped, characters 0 to 32 trimmed at both
// ends, cut to `maxChars` characters, NULL when empty.
std::optional<std::string> Gespeichert(std::string text, std::size_t maxChars) {
  std::erase(text, '\r');
  std::erase(text, '\n');
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  text.erase(0, std::find_if_not(text.begin(), text.end(), blank) - text.begin());
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++chars > maxChars) {
      text.resize(i);
      break;
    }
  }
  if (text.empty()) return std::nullopt;
  return text;
}

// MELDUNG and STRASSE after an alarm that carries `bytes` in both came through `kanal`: every
// channel reads Windows-1252 (the SDS row holds the text already decoded); the serial port drops
// NUL characters; the decoder's line ends its message text at a tab, its field separator, and
// with it everything after (STRASSE comes after MELDUNG).
std::pair<std::optional<std::string>, std::optional<std::string>> Erwartet(TKanal kanal,
                                                                           std::string bytes) {
  if (kanal == TKanal::Seriell) std::erase(bytes, '\0');
  const bool abgeschnitten = kanal == TKanal::Decoder && bytes.find('\t') != std::string::npos;
  if (abgeschnitten) bytes.resize(bytes.find('\t'));
  const std::string text = test::Cp1252ToUtf8(bytes);
  return {Gespeichert(text, SIZE_MAX),
          abgeschnitten ? std::nullopt : Gespeichert(text, kStrasseLength)};
}

// Whether what follows `shape` stands where an operand does: after an operator, an opening
// parenthesis, a comma or at the start.
bool NachOperator(std::string_view shape) {
  while (!shape.empty() && shape.back() == ' ') shape.remove_suffix(1);
  return shape.empty() ||
         std::string_view("=<>(,+-*/").find(shape.back()) != std::string_view::npos;
}

// The statement with every literal (quoted text, number with its sign, NULL, TRUE, FALSE) and
// every parameter marker replaced by "?", and runs of white space by one blank: its shape.
std::string Shape(std::string_view sql) {
  std::string shape;
  std::size_t i = 0;
  const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      for (++i; i < sql.size(); ++i) {
        if (sql[i] == '\\') {
          ++i;
        } else if (sql[i] == c) {
          if (i + 1 < sql.size() && sql[i + 1] == c) {
            ++i;
          } else {
            break;
          }
        }
      }
      ++i;
      shape += '?';
    } else if (c == '-' && i + 1 < sql.size() &&
               std::isdigit(static_cast<unsigned char>(sql[i + 1])) && NachOperator(shape)) {
      ++i;  // the sign of a number: the number follows as a literal
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
      shape += ' ';
    } else if (word(c)) {
      std::size_t end = i;
      while (end < sql.size() && (word(sql[end]) || sql[end] == '.')) ++end;
      std::string token(sql.substr(i, end - i));
      std::string upper = token;
      for (char& u : upper) u = static_cast<char>(std::toupper(static_cast<unsigned char>(u)));
      const bool literal = std::isdigit(static_cast<unsigned char>(c)) || upper == "NULL" ||
                           upper == "TRUE" || upper == "FALSE";
      shape += literal ? "?" : token;
      i = end;
    } else {
      shape += c;
      ++i;
    }
  }
  return shape;
}

// A fire in the old town of the demo data, which the follow-up actions take up (proposal, units,
// tasks, journal, protocol templates), so that the hostile values reach them as well.
test::TAlarm Altstadt(std::string enr, std::string meldung, std::string strasse) {
  return {.enr = std::move(enr),
          .meldung = std::move(meldung),
          .strasse = std::move(strasse),
          .art = "B",
          .stichwort = "B 2",
          .hausnummer = "5",
          .ort = "Brunnwalde",
          .ortsteil = "Altstadt"};
}

// The situation message that the follow-up actions wrote for incident `nr` from the protocol
// template "Lagemeldung", or none yet.
std::optional<std::string> Lagemeldung(TDatabase& db, const std::string& nr) {
  const std::string kopf = "Lagemeldung zu Einsatz " + nr + "\r\n";
  for (const auto& row : test::Zeilen(db, "SELECT INHALT FROM LF_NACHRICHTEN WHERE INHALT LIKE :p",
                                      {{"p", "Lagemeldung zu Einsatz " + nr + "_%"}})) {
    if (row[0].starts_with(kopf)) return row[0];
  }
  return std::nullopt;
}

// A value for a failure message: its first 120 bytes.
std::string Kurz(const std::optional<std::string>& value) {
  if (!value) return "NULL";
  return value->size() > 120 ? value->substr(0, 120) + "..." : *value;
}

struct TStatement {
  std::string kind;  // Query, Prepare, Execute
  std::string text;
};

// The statements of the service's account in the general log, in the order they ran.
std::vector<TStatement> Statements(TDatabase& admin) {
  std::vector<TStatement> statements;
  for (const auto& row : test::Zeilen(
           admin,
           "SELECT command_type, argument FROM mysql.general_log WHERE user_host LIKE :u AND "
           "command_type IN ('Query','Prepare','Execute')",
           {{"u", kUser + "[%"}})) {
    statements.push_back({row[0], row[1]});
  }
  return statements;
}

class HostileAlarms : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = test::CreateTestDatabase("service_hostile", true);
    admin_ = std::make_unique<TDatabase>(db_, test::TestClock());
    admin_->Connect();
    admin_->Execute("DROP USER IF EXISTS '" + kUser + "'@'127.0.0.1'");
    admin_->Execute("CREATE USER '" + kUser + "'@'127.0.0.1' IDENTIFIED BY 'feindpw'");
    admin_->Execute("GRANT ALL ON " + db_.Database + ".* TO '" + kUser + "'@'127.0.0.1'");
    admin_->Execute("SET GLOBAL log_output = 'TABLE'");
    admin_->Execute("SET GLOBAL general_log = 1");
  }
  void TearDown() override {
    if (!admin_) return;
    admin_->Execute("SET GLOBAL general_log = 0");
    admin_->Execute("TRUNCATE TABLE mysql.general_log");  // it logged the whole server meanwhile
  }

  TConnectionParams db_;
  std::unique_ptr<TDatabase> admin_;
};

TEST_F(HostileAlarms, AreStoredVerbatimAndNeverBecomeStatementText) {
  TConnectionParams service = db_;
  service.User = kUser;
  service.Password = "feindpw";
  asio::io_context io;
  test::TAlleKanaele kanaele(io, "hostile", "feindpw");
  const int simPort = test::FreePort();
  test::TServiceHome home(service, simPort, kanaele.Ini());
  kanaele.PutRules(home.Path());
  const auto sim = test::StartSim(home, simPort);
  const auto binary = test::StartService(home);
  const auto log = [&] { return test::FileBytes(home.Log()); };
  ASSERT_TRUE(kanaele.DecoderConnected()) << log();

  // The incident is complete once the central server heard of it.
  const auto arrived = [&](const std::string& enr) {
    return test::RunUntil(io, [&] {
      const auto nr = test::IncidentColumns(*admin_, enr, {"EINSATZNUMMER"});
      return !nr.empty() && test::SimOutput(home).find("TELEGRAMM EINSATZ|NEW|" + *nr[0] + "\n") !=
                                std::string::npos;
    });
  };
  // Harmless alarms first: the statement shapes of every channel, for a street of the master data
  // and for one the master data lack (as every hostile one), whose proposal finds no area.
  for (const TKanal kanal : test::kAlleKanaele) {
    for (const char* strasse : {"Marktplatz", "Unbekannte Gasse"}) {
      const std::string enr = std::string("Harmlos-") + strasse[0] + "-" + test::KanalName(kanal);
      kanaele.Send(kanal, Altstadt(enr, "Brand Wohnhaus", strasse), home.Path(), *admin_, *sim);
      ASSERT_TRUE(arrived(enr)) << test::KanalName(kanal) << "\n" << log();
    }
  }
  const std::size_t harmless = Statements(*admin_).size();

  const std::vector<TEintrag> corpus = Corpus();
  ASSERT_FALSE(corpus.empty());
  for (const TKanal kanal : test::kAlleKanaele) {
    for (const TEintrag& e : corpus) {
      const std::string enr = "Feind" + e.name.substr(0, 2) + "-" + test::KanalName(kanal);
      kanaele.Send(kanal, Altstadt(enr, e.bytes, e.bytes), home.Path(), *admin_, *sim);
      // The serial channel takes one message at a time; the others may queue.
      if (kanal == TKanal::Seriell) {
        ASSERT_TRUE(arrived(enr)) << e.name << "\n" << log();
      }
    }
    for (const TEintrag& e : corpus) {
      SCOPED_TRACE(std::string(test::KanalName(kanal)) + " " + e.name);
      const std::string enr = "Feind" + e.name.substr(0, 2) + "-" + test::KanalName(kanal);
      ASSERT_TRUE(arrived(enr)) << log();
      const auto row = test::IncidentColumns(*admin_, enr, {"MELDUNG", "STRASSE"});
      const auto [meldung, strasse] = Erwartet(kanal, e.bytes);
      EXPECT_TRUE(row[0] == meldung) << Kurz(row[0]) << "\nstatt\n" << Kurz(meldung);
      EXPECT_TRUE(row[1] == strasse) << Kurz(row[1]) << "\nstatt\n" << Kurz(strasse);
      // The protocol template puts the street into the situation message as it stands: markers
      // of the template language in it are text, not tags.
      const std::optional<std::string> nr =
          test::IncidentColumns(*admin_, enr, {"EINSATZNUMMER"}).at(0);
      std::optional<std::string> lage;
      EXPECT_TRUE(test::RunUntil(io, [&] {
        return (lage = Lagemeldung(*admin_, *nr)).has_value();
      })) << log();
      if (lage && strasse) {
        EXPECT_NE(lage->find(", " + *strasse + " 5, Brunnwalde (Altstadt)"), std::string::npos)
            << Kurz(*lage);
      }
    }
  }

  const std::vector<TStatement> statements = Statements(*admin_);
  std::set<std::string> shapes;
  for (std::size_t i = 0; i < harmless; ++i) shapes.insert(Shape(statements[i].text));
  std::set<std::string> fremd;
  for (std::size_t i = harmless; i < statements.size(); ++i) {
    const TStatement& s = statements[i];
    if (!shapes.contains(Shape(s.text))) fremd.insert(s.kind + ": " + s.text.substr(0, 400));
    if (s.kind == "Execute") continue;  // the server shows the bound values in its text
    EXPECT_EQ(s.text.find("Feind"), std::string::npos) << s.kind << ": " << Kurz(s.text);
    for (const TEintrag& e : corpus) {
      const auto value = Erwartet(TKanal::Datei, e.bytes).first;
      if (value && value->size() >= 8) {
        EXPECT_EQ(s.text.find(*value), std::string::npos) << e.name << " in " << Kurz(s.text);
      }
    }
  }
  EXPECT_GT(statements.size(), harmless);
  EXPECT_TRUE(fremd.empty()) << [&] {
    std::string all;
    for (const std::string& f : fremd) all += f + "\n";
    return all;
  }();

  binary->Signal(SIGTERM);
  EXPECT_EQ(binary->Wait(), 0);
  const std::string bytes = test::FileBytes(home.Log());
  const std::regex entry(R"(^\d\d\.\d\d\.\d\d \| \d\d:\d\d:\d\d \| [^|]{9} \| )");
  std::size_t lines = 0;
  for (std::size_t begin = 0, end; begin < bytes.size(); begin = end + 2, ++lines) {
    end = bytes.find("\r\n", begin);
    ASSERT_NE(end, std::string::npos) << "the log ends without CR LF";
    const std::string line = bytes.substr(begin, end - begin);
    EXPECT_TRUE(std::regex_search(line, entry)) << Kurz(line);
    EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char c) {
      return static_cast<unsigned char>(c) < 0x20;
    })) << Kurz(line);
  }
  EXPECT_GT(lines, 2 * corpus.size());
}

}  // namespace
}  // namespace hw
