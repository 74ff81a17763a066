// Command-line parsing of halvoranwache.
#include "service/CommandLine.h"

#include <optional>
#include <stdexcept>
#include <string_view>

namespace hw {

// Reads argv from index 1, in any order, and changes only the fields its arguments name, so with
// no arguments the result is Action::Run with every optional empty. Consistency between options
// and the action is checked after the loop, so "--unit-dir /x --install" passes just as "--install
// --unit-dir /x" does.
TCommandLine ParseCommandLine(int argc, const char* const* argv) {
  TCommandLine cl;
  bool actionGiven = false;
  // A second action throws even when it repeats the first one: "--check --check" gives "Nur eine
  // Aktion erlaubt: --check".
  auto setAction = [&](TCommandLine::Action a, std::string_view arg) {
    if (actionGiven) throw std::invalid_argument("Nur eine Aktion erlaubt: " + std::string(arg));
    cl.action = a;
    actionGiven = true;
  };
  // Takes the next argument as the value and advances `i` past it, so the loop does not read the
  // value again. A missing or empty next argument throws; any other text is taken, even one that
  // starts with "--".
  auto valueArg = [&](int& i, std::string_view arg, std::string_view what) {
    if (i + 1 >= argc || std::string_view(argv[i + 1]).empty()) {
      throw std::invalid_argument(std::string(arg) + " braucht " + std::string(what) + ".");
    }
    return std::string(argv[++i]);
  };
  auto folderArg = [&](int& i, std::string_view arg) {
    // Resolved against the current working directory and normalised without touching the file
    // system: "../x" given in /opt/a becomes /opt/x.
    return std::filesystem::absolute(valueArg(i, arg, "einen Ordner")).lexically_normal();
  };
  // Keeps the spelling of the first of the two so the check after the loop can name it.
  std::optional<std::string_view> format;  // --pocsag or --xml
  auto setFormat = [&](TAlarmart art, std::string_view arg) {
    // Like setAction, the same format given twice throws too.
    if (format) throw std::invalid_argument("Nur eines von --pocsag und --xml erlaubt.");
    cl.alarmart = art;
    format = arg;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--install") {
      setAction(TCommandLine::Action::Install, arg);
    } else if (arg == "--uninstall") {
      setAction(TCommandLine::Action::Uninstall, arg);
    } else if (arg == "--evaluate") {
      setAction(TCommandLine::Action::Evaluate, arg);
      cl.alarmFile = std::filesystem::absolute(valueArg(i, arg, "eine Datei")).lexically_normal();
    } else if (arg == "--pocsag") {
      setFormat(TAlarmart::Pocsag, arg);
    } else if (arg == "--xml") {
      setFormat(TAlarmart::MaueXml, arg);
    } else if (arg == "--check") {
      setAction(TCommandLine::Action::Check, arg);
    } else if (arg == "--version") {
      setAction(TCommandLine::Action::Version, arg);
    } else if (arg == "--help" || arg == "-h") {
      setAction(TCommandLine::Action::Help, arg);
    } else if (arg == "--home") {
      cl.home = folderArg(i, arg);
    } else if (arg == "--unit-dir") {
      cl.unitDir = folderArg(i, arg);
    } else if (arg == "--user") {
      cl.user = valueArg(i, arg, "einen Kontonamen");
    } else {
      throw std::invalid_argument("Unbekanntes Argument: " + std::string(arg));
    }
  }
  // Checked after every argument is known, so it does not matter whether the option or the action
  // came first.
  if (cl.unitDir && cl.action != TCommandLine::Action::Install &&
      cl.action != TCommandLine::Action::Uninstall) {
    throw std::invalid_argument("--unit-dir gilt nur mit --install oder --uninstall.");
  }
  if (cl.user && cl.action != TCommandLine::Action::Install) {
    throw std::invalid_argument("--user gilt nur mit --install.");
  }
  if (format && cl.action != TCommandLine::Action::Evaluate) {
    throw std::invalid_argument(std::string(*format) + " gilt nur mit --evaluate.");
  }
  return cl;
}

std::string UsageText() {
  return "Aufruf: halvoranwache [AKTION] [OPTIONEN]\n"
         "Ohne Aktion läuft der Dienst im Vordergrund, bis SIGTERM oder SIGINT ihn beendet.\n"
         "\n"
         "Aktionen (höchstens eine):\n"
         "  --install          schreibt und aktiviert die systemd-Unit QANeinsatzservice.service\n"
         "  --uninstall        deaktiviert die systemd-Unit und entfernt sie\n"
         "  --evaluate DATEI   Probelauf eines Alarmtexts: Feldliste, Ergebnis; schreibt nichts\n"
         "  --check            prüft den Programmordner; Exit 0 sauber, 1 Warnungen, 2 Fehler\n"
         "  --version          zeigt die Version\n"
         "  --help, -h         zeigt diese Hilfe\n"
         "\n"
         "Optionen:\n"
         "  --home ORDNER      Programmordner (Vorgabe: der Ordner des Programms)\n"
         "  --user KONTO       mit --install: Dienstkonto; sonst Eigentümer des Programmordners\n"
         "  --unit-dir ORDNER  mit --(un)install: Unit-Datei dort, ohne systemctl\n"
         "  --pocsag           mit --evaluate: DATEI ist ein Pager-, Seriell- oder SDS-Text\n"
         "  --xml              mit --evaluate: DATEI ist ein XML-Alarmdokument\n"
         "\n"
         "Exit-Status: 0 regulär, 1 Start oder Aktion gescheitert, 2 falscher Aufruf.\n";
}

}  // namespace hw
