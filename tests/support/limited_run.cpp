#include "tests/support/limited_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/temp_dir.h"

namespace hopgate::testing {
namespace {

bool write_all(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The generator's work, in its own process: it ends when all is written or the program has
// closed its end.
[[noreturn]] void generate(int fd, const GeneratedInput& input) {
  ::signal(SIGPIPE, SIG_IGN);
  const std::string block(1 << 16, input.byte);
  bool ok = write_all(fd, input.before.data(), input.before.size());
  for (std::uint64_t left = input.count; ok && left > 0;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
    ok = write_all(fd, block.data(), n);
    left -= n;
  }
  if (ok) write_all(fd, input.after.data(), input.after.size());
  ::_exit(0);
}

void reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

LimitedResult run_limited(const std::string& path, const std::string& cwd,
                          const std::vector<std::string>& args, const Limits& limits,
                          const GeneratedInput& input) {
  TempDir scratch;
  const std::string out = scratch / "out";
  const std::string err = scratch / "err";
  const std::string measured = scratch / "measured";
  std::vector<std::string> argv_text = {HOPGATE_MEASURE_PATH, measured,
                                        std::to_string(limits.address_space), path};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t generator = ::fork();
  if (generator < 0) throw std::runtime_error("fork failed");
  if (generator == 0) {
    ::close(pipe_fds[0]);
    generate(pipe_fds[1], input);
  }
  ::close(pipe_fds[1]);

  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A group of its own, so that a time limit ends the program with the measuring process.
    if (out_fd < 0 || err_fd < 0 || ::dup2(pipe_fds[0], 0) < 0 || ::dup2(out_fd, 1) < 0 ||
        ::dup2(err_fd, 2) < 0 || ::chdir(cwd.c_str()) != 0 || ::setpgid(0, 0) != 0) {
      ::_exit(126);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[0]);

  LimitedResult result;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
    if (std::chrono::steady_clock::now() - start > limits.time) {
      ::kill(-pid, SIGKILL);
      reap(pid);
      result.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  ::kill(generator, SIGKILL);
  reap(generator);

  if (!result.timed_out) {
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      throw std::runtime_error("the program could not be run: " + path);
    }
    std::istringstream measures(read_host_file(measured));
    measures >> result.exit_status >> result.signal >> result.max_rss_kib;
  }
  result.out = read_host_file(out);
  result.err = read_host_file(err);
  return result;
}

}  // namespace hopgate::testing
