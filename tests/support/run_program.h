#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hopgate::testing {

class TempDir;

struct ProgramResult {
  int exit_status = -1;  // the status the program exited with; -1 when killed by a signal
  std::string out;       // everything it wrote to standard output
  std::string err;       // everything it wrote to standard error
};

// A program started at `path` in the directory `cwd` with `input` as its standard input
// (standard input ends after it), running on its own until `wait`. Its standard output and
// error go to files, so no pipe can fill and stall it. A program not waited for is killed.
// With `own_process_group`, it runs in a process group of its own, which no signal sent to the
// test's group reaches (the kernel continues every stopped process of a group that becomes
// orphaned, and CTest runs its tests in its own group).
class StartedProgram {
 public:
  StartedProgram(const std::string& path, const std::string& cwd, std::string_view input = {},
                 const std::vector<std::string>& args = {}, bool own_process_group = false);
  ~StartedProgram();
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  pid_t pid() const { return pid_; }
  // Waits for the program to end and gives its status and output.
  ProgramResult wait();

 private:
  std::unique_ptr<TempDir> scratch_;
  pid_t pid_ = -1;
};

// Runs the program at `path` in the directory `cwd` with `input` as its standard input
// (standard input ends after it) and waits for it to end.
ProgramResult run_program(const std::string& path, const std::string& cwd,
                          std::string_view input = {}, const std::vector<std::string>& args = {});

// Starts the program at `path` in `cwd` with standard input, output and error on /dev/null,
// for runs whose console nobody reads (a Windows program through Wine, whose process it
// becomes); gives its process id.
pid_t start_quiet(const std::string& path, const std::string& cwd);

// Waits for the process; gives its exit status, -1 when a signal ended it, -2 when it cannot
// be waited for.
int wait_status(pid_t pid);

}  // namespace hopgate::testing
