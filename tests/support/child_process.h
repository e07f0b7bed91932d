#pragma once

#include <sys/types.h>

namespace hopgate::testing {

// A process the test started, ended when the object goes, whether the test passed, failed, or
// left at a failed assertion: killed with SIGKILL (which ends a stopped process as well)
// unless it was waited for, and reaped, so that none is left behind holding a lock or a line.
class ChildProcess {
 public:
  ChildProcess() = default;
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Whether it is still running, without waiting; one that has ended is reaped.
  bool running();
  // Waits for the end and gives the status as waitpid reports it (WIFEXITED and the like);
  // -1 when there is no process to wait for.
  int wait_raw();
  // Waits for the end; gives the exit status, -1 when a signal ended it, -2 when there is no
  // process to wait for.
  int wait();
  // Ends it at once with SIGKILL and reaps it.
  void kill();

 private:
  pid_t pid_ = -1;
  int status_ = -1;  // of a process reaped by running()
};

// fork() for a test: the child is ended by the kernel with SIGKILL when the test's process
// ends, however it ends (a test killed at its time-out included), so that no program started
// by a test outlives it. (The kernel watches the thread that forks: fork from one that lives
// as long as the child should.) Gives what fork gives.
pid_t fork_for_test();

}  // namespace hopgate::testing
