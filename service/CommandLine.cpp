// Command-line parsing of halvoranwache.
#include "service/CommandLine.h"

#include <stdexcept>
#include <string_view>

namespace hw {

TCommandLine ParseCommandLine(int argc, const char* const* argv) {
  TCommandLine cl;
  bool actionGiven = false;
  auto setAction = [&](TCommandLine::Action a, std::string_view arg) {
    if (actionGiven) throw std::invalid_argument("Nur eine Aktion erlaubt: " + std::string(arg));
    cl.action = a;
    actionGiven = true;
  };
  auto valueArg = [&](int& i, std::string_view arg, std::string_view what) {
    if (i + 1 >= argc || std::string_view(argv[i + 1]).empty()) {
      throw std::invalid_argument(std::string(arg) + " braucht " + std::string(what) + ".");
    }
    return std::string(argv[++i]);
  };
  auto folderArg = [&](int& i, std::string_view arg) {
    return std::filesystem::absolute(valueArg(i, arg, "einen Ordner")).lexically_normal();
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--install") {
      setAction(TCommandLine::Action::Install, arg);
    } else if (arg == "--uninstall") {
      setAction(TCommandLine::Action::Uninstall, arg);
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
  if (cl.unitDir && cl.action != TCommandLine::Action::Install &&
      cl.action != TCommandLine::Action::Uninstall) {
    throw std::invalid_argument("--unit-dir gilt nur mit --install oder --uninstall.");
  }
  if (cl.user && cl.action != TCommandLine::Action::Install) {
    throw std::invalid_argument("--user gilt nur mit --install.");
  }
  return cl;
}

std::string UsageText() {
  return "Aufruf:\n"
         "  halvoranwache [--home ORDNER]\n"
         "      startet den Dienst im Vordergrund (Ende mit SIGTERM oder SIGINT)\n"
         "  halvoranwache --install [--home ORDNER] [--user KONTO] [--unit-dir ORDNER]\n"
         "      schreibt die systemd-Unit QANeinsatzservice.service und aktiviert sie\n"
         "  halvoranwache --uninstall [--unit-dir ORDNER]\n"
         "      deaktiviert die systemd-Unit und entfernt sie\n"
         "  halvoranwache --version | --help\n"
         "\n"
         "  --home ORDNER      Programmordner mit halvoranwache.ini, halvoranwache.key,\n"
         "                     Regeldateien und Log (sonst der Ordner des Programms)\n"
         "  --user KONTO       Dienstkonto (sonst der Eigentümer des Programmordners)\n"
         "  --unit-dir ORDNER  Ordner der Unit-Datei (sonst /etc/systemd/system);\n"
         "                     mit einem eigenen Ordner wird systemctl nicht aufgerufen\n";
}

}  // namespace hw
