// The service's secrets stay where they are kept. The database, mail and proxy passwords, the
// link pass phrase, the checksum infix and the geocoding access key are set to marker values, the
// real halvoranwache binary runs every channel with them (files, POP3, decoder, serial, SDS, the
// online geocoding through a proxy with authentication, the converter tool, the central-server
// link, the journal entries with the infix), and then no marker may show, plainly or encoded,
// in anything the service wrote into its program folder (log, archives, copies; the ini and key
// files aside, which hold them), on its standard output and error, in the output of --check, or on
// the command line or in the environment of the service or of a child it started.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <asio/io_context.hpp>

#include "tests/service/AlleKanaele.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/Base64.h"
#include "tests/support/FileBytes.h"
#include "tests/support/GeocodingServers.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDb.h"

namespace hw {
namespace {

namespace fs = std::filesystem;

// The markers: ASCII letters, digits and "-", so that Windows-1252, percent and ini encodings
// leave them as they are and the plain search covers those forms.
const std::string kDbPassword = "DbPw-Mk7Qx2Vr9Lz4";
const std::string kMailPassword = "MailPw-Mk3Hd8Ns1Tb6";
const std::string kProxyUser = "proxy-nutzer";
const std::string kProxyPassword = "ProxyPw-Mk5Wc0Jy7Fe2";
constexpr char kPassphrase[] = "LinkPass-Mk4Gq9Zt2Rv8Xn1Bw6Kd3Sj7Hp0Lc5Fy8Mu2Ee7";
static_assert(std::string_view(kPassphrase).size() == 48,
              "the link takes a pass phrase of 48 characters, or it never starts");
const std::string kInfix = "}Q{";
const std::string kAccessKey = "5ec2e7ab1e5ec2e7ab1e5ec2e7ab1e07";  // 32 hexadecimal digits

// The encoded forms a secret could leak in besides its plain bytes: Base64 (the stretch that
// depends on the secret alone, at each of the three alignments) and hexadecimal. A secret of a few
// characters has only its plain form: its encoded forms are too short to tell from chance.
std::map<std::string, std::string> Forms(const std::string& secret) {
  std::map<std::string, std::string> forms{{"plain", secret}};
  if (secret.size() < 8) return forms;
  for (std::size_t shift = 0; shift < 3; ++shift) {
    const std::string encoded = test::Base64(std::string(shift, '\0') + secret);
    const std::size_t begin = (8 * shift + 5) / 6;
    const std::size_t end = 8 * (shift + secret.size()) / 6;
    forms["base64/" + std::to_string(shift)] = encoded.substr(begin, end - begin);
  }
  std::string lower, upper;
  for (const unsigned char c : secret) {
    static constexpr char kDigits[] = "0123456789abcdef";
    lower += {kDigits[c >> 4], kDigits[c & 15]};
  }
  for (const char c : lower)
    upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  forms["hex"] = lower;
  forms["HEX"] = upper;
  return forms;
}

// The command lines and environments of the children and grandchildren of one process, read from
// /proc as they appear, on a thread of its own until the object goes. A child that lives shorter
// than one round can be missed; geowandler is recorded besides by its stand-in (below).
class TChildWatch {
 public:
  explicit TChildWatch(int pid) : thread_([this, pid] { Watch(pid); }) {}
  ~TChildWatch() {
    stop_ = true;
    thread_.join();
  }
  TChildWatch(const TChildWatch&) = delete;
  TChildWatch& operator=(const TChildWatch&) = delete;

  // pid -> command line and environment, NUL-separated.
  std::map<int, std::string> Seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  // The bytes of a file under /proc; empty when its process ended meanwhile.
  static std::string ProcFile(const fs::path& path) {
    try {
      return test::FileBytes(path);
    } catch (const std::exception&) {
      return {};
    }
  }

  static int ParentOf(const fs::path& proc) {
    const std::string stat = ProcFile(proc / "stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    int ppid = -1;
    return std::sscanf(stat.c_str() + close + 1, " %*c %d", &ppid) == 1 ? ppid : -1;
  }

  void Watch(int root) {
    std::set<int> family{root};
    while (!stop_) {
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
        const int pid = std::stoi(name);
        if (family.contains(pid) || !family.contains(ParentOf(entry.path()))) continue;
        family.insert(pid);
        std::string record =
            ProcFile(entry.path() / "cmdline") + "\n" + ProcFile(entry.path() / "environ");
        std::lock_guard lock(mutex_);
        seen_[pid] = std::move(record);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  std::atomic<bool> stop_ = false;
  std::mutex mutex_;
  std::map<int, std::string> seen_;
  std::thread thread_;
};

// Whether something accepts connections on 127.0.0.1:`port`.
bool Listens(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

// A private tinyproxy with basic authentication for `user` and `password`, on a free port.
class TProxy {
 public:
  TProxy(const fs::path& dir, const std::string& user, const std::string& password)
      : port_(test::FreePort()), log_(dir / "tinyproxy.log") {
    test::PutFileBytes(dir / "tinyproxy.conf", "Port " + std::to_string(port_) +
                                                   "\nListen 127.0.0.1\nTimeout 30\nBasicAuth " +
                                                   user + " " + password +
                                                   "\nAllow 127.0.0.1\nLogFile \"" + log_.string() +
                                                   "\"\nLogLevel Info\nMaxClients 5\n");
    child_ =
        std::make_unique<test::TChild>(std::vector<std::string>{"/usr/bin/tinyproxy", "-d", "-c",
                                                                (dir / "tinyproxy.conf").string()},
                                       dir / "tinyproxy.out");
    if (!test::WaitUntil([&] { return Listens(port_); })) {
      throw std::runtime_error("tinyproxy did not start: " +
                               test::FileBytes(dir / "tinyproxy.out"));
    }
  }
  int Port() const { return port_; }
  std::string Log() const { return test::FileBytes(log_); }

 private:
  int port_;
  fs::path log_;
  std::unique_ptr<test::TChild> child_;
};

// The files of `folder` and below, by path, except those in `skip`.
void Collect(const fs::path& folder, const std::set<fs::path>& skip,
             std::map<std::string, std::string>& places) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && !skip.contains(entry.path())) {
      places[entry.path().string()] = test::FileBytes(entry.path());
    }
  }
}

class Secrets : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = test::CreateTestDatabase("service_secrets", true);
    TDatabase admin(db_, test::TestClock());
    admin.Connect();
    admin.Execute("DROP USER IF EXISTS 'hw_geheim'@'127.0.0.1'");
    admin.Execute("CREATE USER 'hw_geheim'@'127.0.0.1' IDENTIFIED BY '" + kDbPassword + "'");
    admin.Execute("GRANT ALL ON " + db_.Database + ".* TO 'hw_geheim'@'127.0.0.1'");
    db_.User = "hw_geheim";
    db_.Password = kDbPassword;
    daten_ = std::make_unique<TDatabase>(db_, test::TestClock());
    daten_->Connect();

    // The service runs from a folder of its own, so that geowandler beside it is a stand-in that
    // records how it was started before it runs the real converter.
    fs::create_directory(werkzeuge_);
    fs::copy_file(test::BinaryDir() / "halvoranwache", werkzeuge_ / "halvoranwache");
    fs::copy_file(test::BinaryDir() / "geowandler", werkzeuge_ / "geowandler.echt");
    fs::create_directory(werkzeuge_ / "aufrufe");
    test::PutFileBytes(werkzeuge_ / "geowandler",
                       "#!/bin/sh\nd=$(dirname \"$0\")\ncat /proc/$$/cmdline /proc/$$/environ "
                       ">\"$d/aufrufe/$$\"\nexec \"$d/geowandler.echt\" \"$@\"\n");
    fs::permissions(werkzeuge_ / "geowandler", fs::perms::owner_all);
  }

  // Starts a proxy that lets kProxyUser in with `password`, and names it in OPTIONEN (instead of
  // the demo data's empty proxy rows) with kProxyPassword.
  void StartProxy(const std::string& password) {
    fs::create_directory(outside_ / "proxy");
    proxy_ = std::make_unique<TProxy>(outside_ / "proxy", kProxyUser, password);
    daten_->Execute("DELETE FROM OPTIONEN WHERE NAME LIKE 'PROXY\\_%'");
    for (const auto& [name, value] :
         std::map<std::string, std::string>{{"PROXY_SERVER", "127.0.0.1"},
                                            {"PROXY_PORT", std::to_string(proxy_->Port())},
                                            {"PROXY_USERNAME", kProxyUser},
                                            {"PROXY_PASSWORD", kProxyPassword}}) {
      daten_->Execute("INSERT INTO OPTIONEN (NAME, WERT) VALUES (:n, :w)",
                      {{"n", name}, {"w", value}});
    }
  }

  // The ini section of the online geocoding, with the access key in its address, and of the
  // Gauss-Krüger conversion.
  std::string GeocodingIni() const {
    return "[Koordinaten]\nURL=" +
           geocoder_.Url("/" + kAccessKey +
                         "/search?q=%STRASSE%+%HAUSNUMMER%+,%PLZ%+%ORT%&format=json") +
           "\nSslCa=" + (test::TestPkiDir() / "ca.crt").string() + "\n[KonvertGK]\nAktiv=1\n";
  }

  static void PutKeyFile(const test::TServiceHome& home, const std::string& passphrase) {
    test::PutFileBytes(home.KeyFile(),
                       "[Secrets]\nPassphrase=" + passphrase + "\nChecksumInfix=" + kInfix + "\n");
  }

  // The service binary of the tool folder, on `home`, its output going to `output`.
  std::unique_ptr<test::TChild> Start(const test::TServiceHome& home, const std::string& output) {
    return std::make_unique<test::TChild>(
        std::vector<std::string>{(werkzeuge_ / "halvoranwache").string(), "--home",
                                 home.Path().string()},
        outside_ / output);
  }

  // halvoranwache --check on `home`: what it printed.
  std::string Check(const test::TServiceHome& home) {
    test::TChild check(
        {(werkzeuge_ / "halvoranwache").string(), "--check", "--home", home.Path().string()},
        outside_ / "check.txt");
    check.Wait();
    return test::FileBytes(outside_ / "check.txt");
  }

  // Everything the service wrote into the program folder of `home` (all but the ini and key
  // files), and what the stand-in geowandler recorded.
  std::map<std::string, std::string> Written(const test::TServiceHome& home) {
    std::map<std::string, std::string> places;
    Collect(home.Path(), {home.Ini(), home.KeyFile()}, places);
    for (const auto& entry : fs::directory_iterator(werkzeuge_ / "aufrufe")) {
      places["geowandler " + entry.path().filename().string()] = test::FileBytes(entry.path());
    }
    return places;
  }

  static void ExpectNoSecret(const std::map<std::string, std::string>& places) {
    const std::map<std::string, std::string> secrets = {
        {"database password", kDbPassword},
        {"mail password", kMailPassword},
        {"proxy password", kProxyPassword},
        {"link pass phrase", kPassphrase},
        {"checksum infix", kInfix},
        {"geocoding access key", kAccessKey},
        {"proxy credentials", kProxyUser + ":" + kProxyPassword}};
    for (const auto& [what, secret] : secrets) {
      for (const auto& [form, bytes] : Forms(secret)) {
        for (const auto& [place, content] : places) {
          EXPECT_EQ(content.find(bytes), std::string::npos)
              << what << " (" << form << ") in " << place;
        }
      }
    }
  }

  TConnectionParams db_;
  std::unique_ptr<TDatabase> daten_;  // the service's account
  const test::TempDir outside_;       // the tool folder, the proxy, the output of the service
  const fs::path werkzeuge_ = outside_ / "werkzeuge";
  test::GeocoderSim geocoder_;
  std::unique_ptr<TProxy> proxy_;
};

TEST_F(Secrets, NoneLeavesTheFilesThatHoldThemWhileEveryChannelWorks) {
  StartProxy(kProxyPassword);
  asio::io_context io;
  test::TAlleKanaele kanaele(io, "secrets", kMailPassword);
  const int simPort = test::FreePort();
  test::TServiceHome home(db_, simPort, kanaele.Ini() + GeocodingIni());
  kanaele.PutRules(home.Path());
  PutKeyFile(home, kPassphrase);
  const auto sim = test::StartSim(home, simPort);
  const auto service = Start(home, "out.txt");
  TChildWatch kinder(service->Pid());
  const auto log = [&] { return test::FileBytes(home.Log()); };
  ASSERT_TRUE(test::WaitUntil([&] {
    return test::FindLog(test::LogTexts(home.Log()), "Verbunden mit QAN-Server.").has_value();
  })) << log();
  const std::string cmdline =
      test::FileBytes("/proc/" + std::to_string(service->Pid()) + "/cmdline");

  // One alarm through every channel, each found online through the proxy; one more with
  // Gauss-Krüger coordinates for the converter.
  for (const test::TKanal kanal : test::kAlleKanaele) {
    SCOPED_TRACE(test::KanalName(kanal));
    const std::string enr = std::string("G-") + test::KanalName(kanal);
    kanaele.Send(kanal, {.enr = enr, .meldung = "Brand", .strasse = "M\xfcnsterplatz"}, home.Path(),
                 *daten_, *sim);
    EXPECT_TRUE(test::RunUntil(io, [&] {
      const auto row = test::IncidentColumns(*daten_, enr, {"KOORD_SOURCE"});
      return !row.empty() && row[0] == "OSM";
    })) << log();
  }
  kanaele.Send(test::TKanal::Datei,
               {.enr = "G-GK", .meldung = "Brand", .x = "4500000", .y = "5600000"}, home.Path(),
               *daten_, *sim);
  EXPECT_TRUE(test::RunUntil(io, [&] {
    const auto row = test::IncidentColumns(*daten_, "G-GK", {"CAST(KOORDX AS CHAR)"});
    return !row.empty() && row[0] && row[0]->starts_with("11.99");
  })) << log();

  // A fire in the demo data's old town, which the follow-up actions take up: their journal
  // entries carry the checksum with the infix.
  kanaele.Send(test::TKanal::Datei,
               {.enr = "G-Journal",
                .strasse = "Marktplatz",
                .art = "B",
                .stichwort = "B 2",
                .hausnummer = "5",
                .ort = "Brunnwalde",
                .ortsteil = "Altstadt"},
               home.Path(), *daten_, *sim);
  EXPECT_TRUE(test::RunUntil(io, [&] {
    return !test::Zeilen(*daten_,
                         "SELECT M.CHECKSUM FROM MASSNAHMEN M JOIN EINSAETZE E ON "
                         "E.EINSATZNUMMER = M.EINSATZNUMMER WHERE E.interne_nummer = 'G-Journal'")
                .empty();
  })) << log();

  service->Signal(SIGTERM);
  EXPECT_EQ(service->Wait(), 0);
  std::map<std::string, std::string> places = Written(home);
  places["standard output and error"] = test::FileBytes(outside_ / "out.txt");
  places["--check"] = Check(home);
  places["command line of the service"] = cmdline;
  EXPECT_FALSE(fs::is_empty(werkzeuge_ / "aufrufe"));
  for (const auto& [pid, record] : kinder.Seen()) {
    places["child " + std::to_string(pid)] = record;
  }
  ASSERT_NE(test::Count(places[home.Log().string()], "Ergebnis: [{"), 0u) << log();
  ASSERT_NE(test::Count(proxy_->Log(), "CONNECT 127.0.0.1:" + std::to_string(geocoder_.Port())), 0u)
      << proxy_->Log();
  ASSERT_NE(places["--check"].find("Prüfung von"), std::string::npos) << places["--check"];
  ExpectNoSecret(places);
}

// Each secret refused where it is used: the mailbox and the proxy do not take their passwords,
// the key file's pass phrase is one character too long, and at last the database refuses its
// password. The messages of the failures name none of them.
TEST_F(Secrets, NoneShowsInTheMessagesOfFailures) {
  StartProxy("anderes-Passwort");
  const test::TTestMailbox mailbox("secrets_refused");  // takes only the common password
  test::TServiceHome home(
      db_, test::FreePort(),
      "[Checkdir]\nAktiv=1\nDir=eingang\n[POP3]\nAktiv=1\nChecktime=1\nHost=127.0.0.1\nPort=" +
          std::to_string(test::DovecotPop3Port()) + "\nUsername=" + mailbox.User() + "\nPasswort=" +
          kMailPassword + "\nSSL=1\nSTARTTLS=1\nSslCa=" + (test::TestPkiDir() / "ca.crt").string() +
          "\n" + GeocodingIni());
  test::TAlleKanaele::PutRules(home.Path());
  PutKeyFile(home, std::string(kPassphrase) + "X");
  const auto service = Start(home, "out.txt");
  const auto logged = [&](const std::string& prefix) {
    return test::FindLog(test::LogTexts(home.Log()), prefix).has_value();
  };
  const auto log = [&] { return test::FileBytes(home.Log()); };
  ASSERT_TRUE(test::WaitUntil([&] {
    return logged("Fehler bei Überprüfung des POP3-Postfachs: ") &&
           logged("Verbindung zum QAN-Server wird nicht aufgebaut: ");
  })) << log();
  test::PutFileBytes(home.Path() / "eingang" / "alarm.txt",
                     "ENR: F-1\r\nStrasse: M\xfcnsterplatz\r\n");
  ASSERT_TRUE(test::WaitUntil([&] {
    const auto texts = test::LogTexts(home.Log());
    return std::find(texts.begin(), texts.end(), "Ergebnis: ") != texts.end();
  })) << log();
  service->Signal(SIGTERM);
  EXPECT_EQ(service->Wait(), 0);

  TDatabase admin(test::TestServerParams(), test::TestClock());
  admin.Connect();
  admin.Execute("ALTER USER 'hw_geheim'@'127.0.0.1' IDENTIFIED BY 'ein-anderes'");
  const auto refused = Start(home, "out-refused.txt");
  EXPECT_EQ(refused->Wait(), 1);

  std::map<std::string, std::string> places = Written(home);
  places["standard output and error"] = test::FileBytes(outside_ / "out.txt");
  places["standard output and error, database refused"] =
      test::FileBytes(outside_ / "out-refused.txt");
  places["--check"] = Check(home);
  ASSERT_NE(places["standard output and error, database refused"].find(
                "Halvoranwache konnte nicht gestartet werden!"),
            std::string::npos)
      << places["standard output and error, database refused"];
  ASSERT_NE(places["--check"].find("Datenbank nicht erreichbar"), std::string::npos)
      << places["--check"];
  ASSERT_NE(places["--check"].find("die Passphrase hat 49 statt 48 Zeichen"), std::string::npos)
      << places["--check"];
  ExpectNoSecret(places);
}

}  // namespace
}  // namespace hw
