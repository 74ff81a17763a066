// The check of a program folder: the ini file line by line, the channels it switches on, the key
// file, the database and the rule files.
#include "service/Pruefung.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "evaluation/Einstellungen.h"
#include "evaluation/Spalten.h"
#include "intake/Einstellungen.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/IniKeys.h"
#include "platform/KeyFile.h"
#include "platform/Regex.h"
#include "platform/SerialPort.h"
#include "platform/Text.h"
#include "platform/TextFile.h"
#include "platform/UserAccount.h"
#include "service/Einstellungen.h"
#include "takeover/Database.h"
#include "takeover/Einstellungen.h"

namespace hw {
namespace {

namespace fs = std::filesystem;
namespace e = einstellungen;
using TSchwere = TBefund::TSchwere;

// The key file is looked up directly in the program folder, next to the ini file.
constexpr const char* kKeyFileName = "halvoranwache.key";

// Keys the service writes for an outside observer and never reads.
constexpr std::string_view kGeschriebeneDebugSchluessel[] = {
    e::DebugLaststartcheckmail, e::DebugLastendcheckmail, e::DebugLastStartSdsCheck,
    e::DebugLastEndSdsCheck, e::DebugLebenszeichen};

// A value of the ini file as the reader finds it: section and key without regard to ASCII case.
std::string Schluessel(std::string_view section, std::string_view key) {
  // Section and key are joined by a newline, a character no ini line can hold, so distinct pairs
  // never share a key: ("a", "bc") gives "a\nbc" and ("ab", "c") gives "ab\nc". Lowercasing both
  // makes [DATABASE] Host and [database] host the same entry.
  return LowerCase(section) + "\n" + LowerCase(key);
}

// The error_code overload makes a path that cannot be examined count as absent instead of throwing
// out of the check.
bool Vorhanden(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Collects every finding of one program folder in the order the checks run. Each check reads ini_
// and adds to befunde_; IniDatei also fills zeilen_, and Datenbank fills spalten_.
class TPruefung {
 public:
  TPruefung(fs::path home, fs::path toolFolder)
      : home_(std::move(home)), tool_(std::move(toolFolder)), ini_(home_ / kIniFileName) {}

  // The order matters: IniDatei must fill zeilen_ before any Einstellung() call can place a
  // finding at its line, and Datenbank must set spalten_ before Spalteneinstellungen and
  // Regeldateien use it.
  std::vector<TBefund> Run() {
    IniDatei();
    Kanaele();
    Schluesseldatei();
    Datenbank();
    Spalteneinstellungen();
    Regeldateien();
    // Moving the findings out leaves befunde_ emptied, so each object is meant for a single Run().
    return std::move(befunde_);
  }

 private:
  void Melde(TSchwere schwere, fs::path datei, std::size_t zeile, std::string text) {
    befunde_.push_back({schwere, std::move(datei), zeile, std::move(text)});
  }
  // A finding about a setting: at the line that sets it, or at the file when it is not set.
  template <typename Key>
  void Einstellung(TSchwere schwere, const Key& key, std::string text) {
    const auto at = zeilen_.find(Schluessel(key.section, key.key));
    Melde(schwere, ini_.FileName(), at == zeilen_.end() ? 0 : at->second,
          "[" + std::string(key.section) + "] " + std::string(key.key) + ": " + text);
  }

  void IniDatei();
  void IniZeile(const TIniLine& line, const std::map<std::string, TIniKey>& bekannt,
                const std::set<std::string>& abschnitte, std::map<std::string, std::size_t>& erste,
                bool& abschnittGilt);
  void Kanaele();
  void Schluesseldatei();
  void Datenbank();
  void Spalteneinstellungen();
  void Regeldateien();
  void Regeldatei(const char* name, TRegeldatei art, bool noetig, TSchwere fehlt,
                  const char* folge);

  fs::path home_, tool_;
  TIniFile ini_;
  std::map<std::string, std::size_t> zeilen_;  // Schluessel() -> the line the reader takes
  std::unique_ptr<TSpalten> spalten_;          // null without the database
  std::vector<TBefund> befunde_;
};

// A missing ini file gives one warning and no further line checks. An unreadable one gives one
// error.
void TPruefung::IniDatei() {
  const fs::path& datei = ini_.FileName();
  if (!Vorhanden(datei)) {
    Melde(TSchwere::Warnung, datei, 0, "fehlt: es gelten überall die Vorgabewerte");
    return;
  }
  std::string text;
  try {
    text = ReadTextFile(datei);
  } catch (const std::exception& ex) {
    Melde(TSchwere::Fehler, datei, 0, ex.what());
    return;
  }
  std::map<std::string, TIniKey> bekannt;
  std::set<std::string> abschnitte;
  for (const TIniKey& key : KnownIniKeys()) {
    bekannt.emplace(Schluessel(key.section, key.key), key);
    abschnitte.insert(LowerCase(key.section));
  }
  // The debug section counts as known, so its keys are not skipped at the section line and reach
  // the check of the keys the service only writes.
  abschnitte.insert(LowerCase(e::DebugSection));
  std::map<std::string, std::size_t> ersteAbschnitte;
  bool abschnittGilt = false;  // the current section is the first of its name, and known
  for (const TIniLine& line : IniLines(text)) {
    IniZeile(line, bekannt, abschnitte, ersteAbschnitte, abschnittGilt);
  }
}

// Every line yields at most one finding. Duplicate sections, duplicate keys and lines before the
// first section are warnings, and an unreadable number or switch is an error.
void TPruefung::IniZeile(const TIniLine& line, const std::map<std::string, TIniKey>& bekannt,
                         const std::set<std::string>& abschnitte,
                         std::map<std::string, std::size_t>& erste, bool& abschnittGilt) {
  const fs::path& datei = ini_.FileName();
  using Kind = TIniLine::Kind;
  if (line.kind == Kind::Other) {
    Melde(TSchwere::Warnung, datei, line.number,
          "weder [Abschnitt] noch Schlüssel=Wert: der Dienst liest die Zeile nie");
    return;
  }
  if (line.kind == Kind::Section) {
    const auto [at, neu] = erste.emplace(LowerCase(line.section), line.number);
    abschnittGilt = neu && abschnitte.contains(LowerCase(line.section));
    if (!neu) {
      Melde(TSchwere::Warnung, datei, line.number,
            "[" + line.section + "] steht schon in Zeile " + std::to_string(at->second) +
                ": die Schlüssel dieses zweiten Abschnitts liest der Dienst nie");
    } else if (!abschnittGilt) {
      Melde(TSchwere::Warnung, datei, line.number, "unbekannter Abschnitt [" + line.section + "]");
    }
    return;
  }
  // Lines of any other kind, such as blanks or comments, are passed over without a finding.
  if (line.kind != Kind::Value) return;
  if (line.section.empty()) {
    Melde(TSchwere::Warnung, datei, line.number,
          line.key + ": steht vor dem ersten Abschnitt, der Dienst liest es nie");
    return;
  }
  if (!abschnittGilt) return;  // said at the section's line
  const std::string schluessel = Schluessel(line.section, line.key);
  // The first line of each key wins, as the reader takes it. A repeat is reported with that first
  // line, and its value is not checked further.
  const auto [at, neu] = zeilen_.emplace(schluessel, line.number);
  if (!neu) {
    Melde(TSchwere::Warnung, datei, line.number,
          line.key + ": steht schon in Zeile " + std::to_string(at->second) +
              ", dieser Wert wird nie gelesen");
    return;
  }
  const auto key = bekannt.find(schluessel);
  if (key == bekannt.end()) {
    // The debug keys the service writes are not in the table of known keys but are legitimate, so
    // only other unknown keys are warned about.
    const bool geschrieben = SameText(line.section, e::DebugSection) &&
                             std::any_of(std::begin(kGeschriebeneDebugSchluessel),
                                         std::end(kGeschriebeneDebugSchluessel),
                                         [&](std::string_view k) { return SameText(k, line.key); });
    if (!geschrieben) {
      Melde(TSchwere::Warnung, datei, line.number,
            "unbekannter Schlüssel " + line.key + " in [" + line.section + "]");
    }
    return;
  }
  int zahl = 0;
  // Text values are never rejected. Numbers and switches must both parse as an integer; for
  // example Intervall=abc is an error that names the default the service then uses.
  if (key->second.type == TIniType::Text || TryParseInt(line.value, zahl)) return;
  const std::string vorgabe = std::to_string(key->second.numberDefault);
  Melde(TSchwere::Fehler, datei, line.number,
        line.key + "=" + line.value +
            (key->second.type == TIniType::Bool ? " ist kein Schalter (0 oder 1)"
                                                : " ist keine ganze Zahl") +
            ": es gilt der Vorgabewert " + vorgabe);
}

// Each channel is checked only when its switch is on, and every problem found is placed at the
// setting that causes it.
void TPruefung::Kanaele() {
  if (Read(ini_, e::CheckdirAktiv)) {
    const std::string eingetragen = Read(ini_, e::CheckdirDir);
    const fs::path dir = home_ / eingetragen;  // a relative one lies in the program folder
    if (eingetragen.empty()) {
      Einstellung(TSchwere::Fehler, e::CheckdirAktiv,
                  "die Verzeichnisüberwachung ist an, aber [Checkdir] Dir ist leer");
    } else if (!fs::is_directory(dir)) {
      Einstellung(TSchwere::Warnung, e::CheckdirDir,
                  "der Ordner " + dir.string() +
                      " existiert (noch) nicht: Alarme werden erst übernommen, "
                      "wenn er angelegt ist");
    }
    // listdir.dat is checked whenever the directory watch is on, even when Dir is empty.
    if (!Vorhanden(home_ / "listdir.dat")) {
      Melde(TSchwere::Fehler, home_ / "listdir.dat", 0,
            "fehlt, die Verzeichnisüberwachung ist an: jeder Durchgang scheitert (eine leere "
            "Datei genügt)");
    }
  }
  if (Read(ini_, e::CheckSdsAktiv)) {
    if (Read(ini_, e::CheckSdsCheckAbsender) && Read(ini_, e::CheckSdsAbsender).empty()) {
      Einstellung(TSchwere::Fehler, e::CheckSdsAbsender,
                  "die SDS-Auswertung prüft den Absender, aber es ist keiner angegeben: nur SDS "
                  "ohne Absender würden übernommen");
    }
    if (const std::string muster = Read(ini_, e::CheckSdsRegEx); !muster.empty()) {
      try {
        // The pattern is compiled only to see whether it throws; the compiled object is discarded
        // at once.
        const TRegex regex(muster);
      } catch (const TRegexError& ex) {
        Einstellung(TSchwere::Fehler, e::CheckSdsRegEx,
                    std::string("ungültiges Muster, jede SDS-Abfrage bricht ab: ") + ex.what());
      }
    }
  }
  if (Read(ini_, e::ComportAktiv)) {
    const fs::path geraet = SerialDevicePath(Read(ini_, e::ComportPort), home_);
    // stat follows symbolic links, so a link to a serial device passes. Anything that is not a
    // character device is rejected.
    struct stat st {};
    if (::stat(geraet.c_str(), &st) != 0) {
      Einstellung(TSchwere::Fehler, e::ComportPort,
                  "das Gerät " + geraet.string() + " fehlt: die serielle Auswertung bleibt aus");
    } else if (!S_ISCHR(st.st_mode)) {
      Einstellung(TSchwere::Fehler, e::ComportPort,
                  geraet.string() + " ist kein Gerät: die serielle Auswertung bleibt aus");
    }
  }
  // POP3 and IMAP share the same rule: switched on with an empty host is an error at the switch.
  for (const auto& [aktiv, host, name] :
       {std::tuple{e::Pop3Aktiv, e::Pop3Host, "POP3"}, {e::ImapAktiv, e::ImapHost, "IMAP"}}) {
    if (Read(ini_, aktiv) && Read(ini_, host).empty()) {
      Einstellung(TSchwere::Fehler, aktiv,
                  std::string("die ") + name + "-Auswertung ist an, aber ohne Host");
    }
  }
  // riclist.txt is only needed for the decoder's standard format, that is when neither Dical nor
  // Lardis is switched on.
  if (Read(ini_, e::PocsagAktiv) && !Read(ini_, e::PocsagDical) && !Read(ini_, e::PocsagLardis) &&
      !Vorhanden(home_ / "riclist.txt")) {
    Melde(TSchwere::Fehler, home_ / "riclist.txt", 0,
          "fehlt, der POCSAG-Auswerter liefert das Standardformat: keine Meldung wird übernommen");
  }
  // access() fails both when the file is missing and when it is not executable, so one message
  // covers both cases.
  if (Read(ini_, e::KonvertGkAktiv) && ::access((tool_ / "geowandler").c_str(), X_OK) != 0) {
    Einstellung(TSchwere::Fehler, e::KonvertGkAktiv,
                "Gauß-Krüger-Koordinaten werden umgerechnet, aber " +
                    (tool_ / "geowandler").string() + " fehlt oder ist nicht ausführbar");
  }
}

void TPruefung::Schluesseldatei() {
  const fs::path datei = home_ / kKeyFileName;
  // As root, a key file that belongs to the service account is refused as another account's,
  // although it is right: say so instead, after the checks that do not depend on the account.
  struct stat st {};
  // lstat does not follow links, so only a regular file directly in the folder qualifies. It must
  // also belong to an account other than root, with no group or other permission bits. In that
  // case the warning replaces every other check of the key file, including the pass phrase.
  if (::geteuid() == 0 && ::lstat(datei.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      st.st_uid != 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0) {
    const std::optional<TUserAccount> konto = FindUserAccount(st.st_uid);
    // When the account cannot be found, the numeric uid is used both in the text and in the sudo
    // command.
    const std::string name = konto ? konto->name : std::to_string(st.st_uid);
    Melde(TSchwere::Warnung, datei, 0,
          "gehört " + name +
              " und ist nur für dieses Konto lesbar; die Passphrase prüft nur "
              "dieses Konto: sudo -u " +
              name + " halvoranwache --check --home " + home_.string());
    return;
  }
  TSecrets secrets;
  try {
    secrets = ReadKeyFile(datei);
  } catch (const std::exception& ex) {
    Melde(TSchwere::Fehler, datei, 0, ex.what());
    return;
  }
  // A pass phrase of the right length needs no finding and no search for its line.
  if (secrets.Passphrase.size() == kPassphraseLength) return;
  std::size_t zeile = 0;
  for (const TIniLine& line : IniLines(ReadTextFile(datei))) {
    if (zeile == 0 && line.kind == TIniLine::Kind::Value && SameText(line.section, "Secrets") &&
        SameText(line.key, "Passphrase")) {
      zeile = line.number;
    }
  }
  Melde(TSchwere::Fehler, datei, zeile,
        "die Passphrase hat " + std::to_string(secrets.Passphrase.size()) + " statt " +
            std::to_string(kPassphraseLength) +
            " Zeichen: die Verbindung zum QAN-Server wird nicht aufgebaut");
}

// The connection is local to this check. When connecting or reading the column metadata fails, one
// error without a file is reported and spalten_ stays null.
void TPruefung::Datenbank() {
  const TSystemClock clock;
  TDatabase db(DatabaseParams(ini_), clock);
  try {
    db.Connect();
    spalten_ = std::make_unique<TSpalten>(db);
  } catch (const std::exception& ex) {
    // An empty path produces a finding that names no file.
    Melde(TSchwere::Fehler, {}, 0,
          std::string("Datenbank nicht erreichbar, die Spalten der Regeldateien werden nicht "
                      "geprüft: ") +
              ex.what());
  }
}

// Without the database the column settings cannot be checked, and the missing connection has
// already been reported once.
void TPruefung::Spalteneinstellungen() {
  if (!spalten_) return;
  std::vector<IniText> spalten = {e::EnrLeitstelleDbField};
  // The three Maue column settings only matter when IMAP is on and its Maue mode is switched on as
  // well.
  if (Read(ini_, e::ImapAktiv) && Read(ini_, e::ImapMaue)) {
    spalten.insert(spalten.end(),
                   {e::MaueMeldebild, e::MaueBemerkungEinsatzort, e::MaueBemerkungEinsatzanlass});
  }
  for (const IniText& key : spalten) {
    try {
      // Spalte is called only for its runtime_error on a column that does not exist; the error
      // text is placed at the setting's line.
      spalten_->Spalte(Read(ini_, key));
    } catch (const std::runtime_error& ex) {
      Einstellung(TSchwere::Fehler, key, ex.what());
    }
  }
}

// A rule file that is there is checked; one that is missing only counts when a channel that is
// switched on needs it.
void TPruefung::Regeldatei(const char* name, TRegeldatei art, bool noetig, TSchwere fehlt,
                           const char* folge) {
  const fs::path datei = home_ / name;
  if (Vorhanden(datei)) {
    PruefeRegeldatei(datei, art, spalten_.get(), befunde_);
  } else if (noetig) {
    Melde(fehlt, datei, 0, std::string("fehlt: ") + folge);
  }
}

void TPruefung::Regeldateien() {
  // mail and the directory watch deliver alarm texts, while funk covers the pager, serial and SDS
  // channels. replace.txt serves both groups, and each group has its own tags and fixed-text
  // files.
  const bool mail = Read(ini_, e::Pop3Aktiv) || Read(ini_, e::ImapAktiv);
  const bool text = mail || Read(ini_, e::CheckdirAktiv);
  const bool funk =
      Read(ini_, e::PocsagAktiv) || Read(ini_, e::ComportAktiv) || Read(ini_, e::CheckSdsAktiv);
  Regeldatei("replace.txt", TRegeldatei::Ersetzung, text || funk, TSchwere::Warnung,
             "jeder Alarm schreibt \"Fehler bei Replace-Text\" ins Log");
  // A missing tags file is an error and not a warning, because without it no incident comes from
  // those alarms.
  Regeldatei("tags.txt", TRegeldatei::Tags, text, TSchwere::Fehler,
             "aus keinem Alarmtext wird ein Einsatz");
  Regeldatei("festtexte.txt", TRegeldatei::Festtexte, text, TSchwere::Warnung,
             "die Alarme bekommen keine Festtexte und schreiben \"Fehler beim Auslesen der "
             "Tags\" ins Log");
  Regeldatei("pocsag_tags.txt", TRegeldatei::PocsagTags, funk, TSchwere::Fehler,
             "aus keinem Pager-, Seriell- oder SDS-Text wird ein Einsatz");
  Regeldatei("pocsag_festtexte.txt", TRegeldatei::Festtexte, funk, TSchwere::Warnung,
             "die Pager-, Seriell- und SDS-Alarme bekommen keine Festtexte und schreiben "
             "\"Fehler beim Auslesen der Tags\" ins Log");
  // Only the presence of sql.txt is checked here; its statements are not.
  if ((text || funk) && !Vorhanden(home_ / "sql.txt")) {
    Melde(TSchwere::Warnung, home_ / "sql.txt", 0,
          "fehlt: jeder Einsatz schreibt \"Fehler bei ExecSQL!\" ins Log");
  }
}

}  // namespace

std::vector<TBefund> PruefeProgrammordner(const fs::path& home, const fs::path& toolFolder) {
  return TPruefung(home, toolFolder).Run();
}

// Both severity words are padded to eight characters so the columns line up. Only files directly
// in home are shortened to their name, so nested paths stay full.
std::string BefundZeile(const TBefund& befund, const fs::path& home) {
  std::string zeile = befund.Schwere == TSchwere::Fehler ? "FEHLER  " : "WARNUNG ";
  if (!befund.Datei.empty()) {
    zeile += befund.Datei.parent_path() == home ? befund.Datei.filename().string()
                                                : befund.Datei.string();
    if (befund.Zeile > 0) zeile += ":" + std::to_string(befund.Zeile);
    zeile += ": ";
  }
  return zeile + befund.Text;
}

int RunCheck(const fs::path& home, const fs::path& toolFolder, std::ostream& out) {
  const std::vector<TBefund> befunde = PruefeProgrammordner(home, toolFolder);
  std::size_t fehler = 0;
  for (const TBefund& b : befunde) {
    out << BefundZeile(b, home) << "\n";
    if (b.Schwere == TSchwere::Fehler) ++fehler;
  }
  // Every finding that is not an error is counted as a warning.
  out << "Prüfung von " << home.string() << ": " << fehler << " Fehler, " << befunde.size() - fehler
      << " Warnungen\n";
  // Errors take precedence: one error among any number of warnings still returns 2.
  if (fehler > 0) return 2;
  return befunde.empty() ? 0 : 1;
}

}  // namespace hw
