/*
 * Checks ParseCommandLine and UsageText on argument lists alone, without starting anything. Parse
 * puts a program name before the given arguments, as argv has it. Each case then checks the chosen
 * action, the folders and files made absolute and normal, and which options go with which action.
 * Every wrong combination must throw std::invalid_argument, and the help text must give each
 * option exactly one line of its own.
 */
#include "service/CommandLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace hw {
namespace {

TCommandLine Parse(std::vector<const char*> args) {
  // The parser receives the program name as argv[0]. args is taken by value, so the caller's list
  // stays unchanged.
  args.insert(args.begin(), "halvoranwache");
  return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, ActionsAndFolders) {
  EXPECT_EQ(Parse({}).action, TCommandLine::Action::Run);
  EXPECT_FALSE(Parse({}).home);

  const TCommandLine run = Parse({"--home", "/srv/hw/../qan"});
  EXPECT_EQ(run.action, TCommandLine::Action::Run);
  // "/srv/hw/../qan" is normalised to "/srv/qan" without the folders having to exist.
  EXPECT_EQ(run.home->string(), "/srv/qan");

  const TCommandLine install = Parse({"--install", "--home", "rel", "--unit-dir", "/tmp/u"});
  EXPECT_EQ(install.action, TCommandLine::Action::Install);
  EXPECT_TRUE(install.home->is_absolute());
  EXPECT_EQ(install.unitDir->string(), "/tmp/u");
  EXPECT_FALSE(install.user);
  EXPECT_EQ(Parse({"--install", "--user", "qan"}).user, "qan");

  const TCommandLine evaluate = Parse({"--evaluate", "alarm.txt", "--home", "/srv/qan"});
  EXPECT_EQ(evaluate.action, TCommandLine::Action::Evaluate);
  // A relative file is resolved against the current directory. Without --pocsag or --xml the kind
  // is Alarmtext.
  EXPECT_EQ(evaluate.alarmFile, std::filesystem::current_path() / "alarm.txt");
  EXPECT_EQ(evaluate.alarmart, TAlarmart::Alarmtext);
  // Option order does not matter: --pocsag may come before --evaluate, and --xml after it.
  EXPECT_EQ(Parse({"--pocsag", "--evaluate", "/a"}).alarmart, TAlarmart::Pocsag);
  EXPECT_EQ(Parse({"--evaluate", "/a", "--xml"}).alarmart, TAlarmart::MaueXml);
  EXPECT_EQ(Parse({"--check", "--home", "/srv/qan"}).action, TCommandLine::Action::Check);

  EXPECT_EQ(Parse({"--uninstall"}).action, TCommandLine::Action::Uninstall);
  EXPECT_EQ(Parse({"--version"}).action, TCommandLine::Action::Version);
  EXPECT_EQ(Parse({"--help"}).action, TCommandLine::Action::Help);
}

TEST(CommandLine, RefusesWrongCommandLines) {
  const std::vector<std::vector<const char*>> wrong = {
      {"--home"},                    // folder missing
      {"--home", ""},                // empty folder
      {"--install", "--uninstall"},  // two actions
      {"--unit-dir", "/tmp/u"},      // unit folder without install
      {"--user", "qan"},             // account without install
      {"--uninstall", "--user", "qan"},
      {"--install", "--user"},      // account missing
      {"--install", "--user", ""},  // empty account
      {"--evaluate"},               // file missing
      {"--evaluate", "/a", "--check"},
      {"--pocsag"},  // only with --evaluate
      {"--check", "--xml"},
      {"--evaluate", "/a", "--pocsag", "--xml"},
      {"--verbose"},  // unknown
      {"/srv/hw"},    // stray argument
  };
  for (const auto& args : wrong) {
    // args[0] names the failing case in the message.
    EXPECT_THROW(Parse(args), std::invalid_argument) << args[0];
  }
}

TEST(CommandLine, HelpDescribesEveryOptionOnALineOfItsOwn) {
  std::vector<std::string> lines;
  std::istringstream help(UsageText());
  for (std::string line; std::getline(help, line);) lines.push_back(line);
  for (const std::string option :
       {"--install", "--uninstall", "--evaluate", "--check", "--version", "--help", "--home",
        "--user", "--unit-dir", "--pocsag", "--xml"}) {
    const auto own = std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      // A line counts only when it starts with two spaces and the option, followed by a space or a
      // comma. So mentions of the option inside other lines' descriptions are not counted.
      return line.starts_with("  " + option + " ") || line.starts_with("  " + option + ",");
    });
    EXPECT_EQ(own, 1) << option;
  }
}

}  // namespace
}  // namespace hw
