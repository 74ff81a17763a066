#include "service/CommandLine.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace hw {
namespace {

TCommandLine Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "halvoranwache");
  return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, ActionsAndFolders) {
  EXPECT_EQ(Parse({}).action, TCommandLine::Action::Run);
  EXPECT_FALSE(Parse({}).home);

  const TCommandLine run = Parse({"--home", "/srv/hw/../qan"});
  EXPECT_EQ(run.action, TCommandLine::Action::Run);
  EXPECT_EQ(run.home->string(), "/srv/qan");

  const TCommandLine install = Parse({"--install", "--home", "rel", "--unit-dir", "/tmp/u"});
  EXPECT_EQ(install.action, TCommandLine::Action::Install);
  EXPECT_TRUE(install.home->is_absolute());
  EXPECT_EQ(install.unitDir->string(), "/tmp/u");
  EXPECT_FALSE(install.user);
  EXPECT_EQ(Parse({"--install", "--user", "qan"}).user, "qan");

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
      {"--verbose"},                // unknown
      {"/srv/hw"},                  // stray argument
  };
  for (const auto& args : wrong) {
    EXPECT_THROW(Parse(args), std::invalid_argument) << args[0];
  }
}

TEST(CommandLine, HelpNamesEveryOption) {
  const std::string help = UsageText();
  for (const char* option :
       {"--home", "--install", "--uninstall", "--unit-dir", "--user", "--version", "--help"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace hw
