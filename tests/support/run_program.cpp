#include "tests/support/run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/program_host.h"
#include "tests/support/temp_dir.h"

namespace hopgate::testing {

ProgramResult run_program(const std::string& path, const std::string& cwd, std::string_view input,
                          const std::vector<std::string>& args) {
  // Standard streams go through files of a scratch directory: no pipe can fill and stall.
  TempDir scratch;
  scratch.write("in", input);
  std::vector<std::string> argv_text = program_command(path, args);
  std::vector<char*> argv;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const std::string in = scratch / "in";
  const std::string out = scratch / "out";
  const std::string err = scratch / "err";
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int in_fd = ::open(in.c_str(), O_RDONLY);
    int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0 || ::dup2(in_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 ||
        ::dup2(err_fd, 2) < 0 || ::chdir(cwd.c_str()) != 0) {
      ::_exit(126);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  ProgramResult result;
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = read_host_file(out);
  result.err = read_host_file(err);
  return result;
}

}  // namespace hopgate::testing
