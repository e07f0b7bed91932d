/*
 * Owns one forked process through its pid, where -1 means that there is nothing left to signal or
 * reap. Reaping sets the pid back to -1, because the system may then give the number to another
 * process. Moving hands over both pid and status and leaves the source empty, so one object alone
 * ends the process.
 */
#include "tests/support/child_process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace hopgate::testing {

ChildProcess::~ChildProcess() { kill(); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), status_(std::exchange(other.status_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    kill();
    pid_ = std::exchange(other.pid_, -1);
    status_ = std::exchange(other.status_, -1);
  }
  return *this;
}

bool ChildProcess::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
  pid_ = -1;  // reaped, or not ours to wait for
  status_ = status;
  return false;
}

int ChildProcess::wait_raw() {
  // A status that running() collected is handed out once; after that the answer is -1.
  if (pid_ <= 0) return std::exchange(status_, -1);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) {
      pid_ = -1;
      return -1;
    }
  }
  pid_ = -1;
  return status;
}

int ChildProcess::wait() {
  if (pid_ <= 0) return -2;
  const int status = wait_raw();
  if (status < 0) return -2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ChildProcess::kill() {
  // With 0 or -1, ::kill would signal a whole process group or every process it may reach.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  wait_raw();
}

pid_t fork_for_test() {
  // Taken before the fork, so that the child can tell whether its parent is still this process.
  const pid_t test = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The parent may have ended before the request was made: then it is too late for it.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != test) ::_exit(125);
  }
  return pid;
}

}  // namespace hopgate::testing
