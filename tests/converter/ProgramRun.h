// Test helper: runs a program (searched in PATH when the name has no '/') with its arguments,
// feeds it a text on standard input, and returns what it wrote to standard output and standard
// error and its exit status. No shell is involved.
#pragma once

#include <string>
#include <vector>

namespace hw::test {

struct TProgramRun {
  std::string out, err;
  int status = -1;  // exit status, or -1 when the program did not exit normally
};

TProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                       const std::string& input = "",
                       const std::vector<std::string>& extraEnvironment = {});

// The geowandler executable of this build.
std::string GeowandlerPath();

}  // namespace hw::test
