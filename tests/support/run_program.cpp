#include "tests/support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/program_host.h"
#include "tests/support/temp_dir.h"

namespace hopgate::testing {

StartedProgram::StartedProgram(const std::string& path, const std::string& cwd,
                               std::string_view input, const std::vector<std::string>& args,
                               bool own_process_group)
    : scratch_(std::make_unique<TempDir>()) {
  scratch_->write("in", input);
  std::vector<std::string> argv_text = program_command(path, args);
  std::vector<char*> argv;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const std::string in = *scratch_ / "in";
  const std::string out = *scratch_ / "out";
  const std::string err = *scratch_ / "err";
  pid_ = fork_for_test();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    if (own_process_group && ::setpgid(0, 0) != 0) ::_exit(126);
    int in_fd = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
    int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0 || ::dup2(in_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 ||
        ::dup2(err_fd, 2) < 0 || ::chdir(cwd.c_str()) != 0) {
      ::_exit(126);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // Made here too, so that the group is there before the test signals it, whichever of the
  // two runs first; the child's own call makes sure of it before it execs.
  if (own_process_group) ::setpgid(pid_, pid_);
}

StartedProgram::~StartedProgram() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

ProgramResult StartedProgram::wait() {
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  pid_ = -1;
  ProgramResult result;
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = read_host_file(*scratch_ / "out");
  result.err = read_host_file(*scratch_ / "err");
  return result;
}

ProgramResult run_program(const std::string& path, const std::string& cwd, std::string_view input,
                          const std::vector<std::string>& args) {
  return StartedProgram(path, cwd, input, args).wait();
}

pid_t start_quiet(const std::string& path, const std::string& cwd) {
  const std::vector<std::string> command = program_command(path);
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork_for_test();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0 || ::dup2(null_fd, 0) < 0 || ::dup2(null_fd, 1) < 0 || ::dup2(null_fd, 2) < 0 ||
        ::chdir(cwd.c_str()) != 0) {
      ::_exit(126);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

int wait_status(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -2;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace hopgate::testing
