// posix_spawn with standard input, output and error on anonymous temporary files.
#include "ProgramRun.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

// The parent's environment, copied into the child's environment block below.
extern char** environ;

namespace hw::test {
namespace {

using TFile = std::unique_ptr<FILE, int (*)(FILE*)>;

// The file has no name and is closed by fclose when the pointer goes out of scope; a failure
// throws, so callers never receive a null file.
TFile TempFile() {
  TFile f(std::tmpfile(), &std::fclose);
  if (!f) throw std::runtime_error("tmpfile failed");
  return f;
}

// The child wrote through a duplicate of this descriptor, which shares the file offset and leaves
// it at the end, so the text is read only after rewinding to the start.
std::string ReadAll(FILE* f) {
  std::string text;
  std::rewind(f);
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  return text;
}

}  // namespace

TProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                       const std::string& input, const std::vector<std::string>& extraEnvironment) {
  TFile in = TempFile(), out = TempFile(), err = TempFile();
  std::fwrite(input.data(), 1, input.size(), in.get());
  // Flushing pushes the buffered input into the file before the child reads it through its own
  // descriptor, and rewinding sets the shared offset back to the start so the child reads it from
  // the beginning.
  std::fflush(in.get());
  std::rewind(in.get());

  // The extra entries come before the inherited ones.
  std::vector<std::string> env = extraEnvironment;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::vector<std::string> argStore{program};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fileno(in.get()), 0);
  posix_spawn_file_actions_adddup2(&actions, fileno(out.get()), 1);
  posix_spawn_file_actions_adddup2(&actions, fileno(err.get()), 2);
  pid_t pid = 0;
  // posix_spawnp searches PATH when the name has no slash, and it reports failure through its
  // return value, not through errno.
  const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + program);

  int wstatus = 0;
  // Waits again when a signal interrupts the wait, so output is never read before the child has
  // ended.
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  TProgramRun run;
  run.out = ReadAll(out.get());
  run.err = ReadAll(err.get());
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return run;
}

// Throws when HW_BINARY_DIR is unset, so a test never runs some other geowandler found elsewhere.
std::string GeowandlerPath() {
  const char* dir = std::getenv("HW_BINARY_DIR");
  if (!dir) throw std::runtime_error("HW_BINARY_DIR is not set");
  return std::string(dir) + "/geowandler";
}

}  // namespace hw::test
