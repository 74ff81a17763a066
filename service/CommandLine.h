// The command line of halvoranwache:
//   halvoranwache [--home DIR]                          run the service in the foreground
//   halvoranwache --install [--home DIR] [--user NAME] [--unit-dir DIR]
//                                                       write and enable the systemd unit
//   halvoranwache --uninstall [--unit-dir DIR]          disable and remove the systemd unit
//   halvoranwache --evaluate FILE [--pocsag | --xml] [--home DIR]
//                                                       dry run of one alarm text
//   halvoranwache --check [--home DIR]                  check the program folder
//   halvoranwache --version | --help
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "evaluation/Alarmart.h"

namespace hw {

inline constexpr const char* kVersionText = "Halvoranwache (2024.01.01)";

struct TCommandLine {
  enum class Action { Run, Install, Uninstall, Evaluate, Check, Version, Help };
  Action action = Action::Run;
  std::optional<std::filesystem::path> home;     // absolute
  std::optional<std::filesystem::path> unitDir;  // absolute
  std::optional<std::string> user;               // account of the installed service
  std::filesystem::path alarmFile;               // --evaluate: absolute
  TAlarmart alarmart = TAlarmart::Alarmtext;     // --evaluate: --pocsag or --xml
};

// Throws std::invalid_argument with a message for the administrator on a wrong command line.
TCommandLine ParseCommandLine(int argc, const char* const* argv);

// Every action and option, one line each.
std::string UsageText();

}  // namespace hw
