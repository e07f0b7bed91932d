// The hold on termination signals, in a child process that sends itself each signal.
#include "host/posix/posix_termination_signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tests/support/child_process.h"

namespace hopgate {
namespace {

class TerminationHoldTest : public ::testing::TestWithParam<int> {};

// What the pipe holds now, without waiting for more.
std::string read_all(int fd) {
  std::string got;
  pollfd ready{fd, POLLIN, 0};
  char c = 0;
  while (::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0 && ::read(fd, &c, 1) == 1) {
    got.push_back(c);
  }
  return got;
}

// The child reports, through a pipe, how far it came: 'h' while the signal was held off,
// 'r' after the release. A signal that ends the process ends it before 'r'; SIGTSTP stops it
// there, and it writes 'r' only once continued.
TEST_P(TerminationHoldTest, SignalDuringTheHoldTakesEffectAtTheRelease) {
  const int signal_number = GetParam();
  const bool stops = signal_number == SIGTSTP;
  int report[2];
  ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
  const pid_t pid = testing::fork_for_test();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(report[0]);
    // A process group of its own whose parent is outside it: the kernel drops stop signals
    // to an orphaned group, which the test's own group may be.
    ::setpgid(0, 0);
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::signal(signal_number, SIG_DFL);
    PosixTerminationSignals signals;
    {
      TerminationHold hold(signals);
      ::kill(::getpid(), signal_number);
      if (::write(report[1], "h", 1) != 1) ::_exit(10);
    }
    if (::write(report[1], "r", 1) != 1) ::_exit(11);
    ::_exit(0);
  }
  ::close(report[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
  std::string got = read_all(report[0]);
  if (stops) {
    // Stopped at the release: 'h' written, 'r' not yet.
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
    EXPECT_EQ(got, "h");
    ::kill(pid, SIGCONT);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    got += read_all(report[0]);
    EXPECT_EQ(got, "hr");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  } else {
    EXPECT_EQ(got, "h") << ::strsignal(signal_number);
    ASSERT_TRUE(WIFSIGNALED(status)) << ::strsignal(signal_number);
    EXPECT_EQ(WTERMSIG(status), signal_number);
  }
  ::close(report[0]);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationHoldTest,
                         ::testing::Values(SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGTSTP),
                         [](const ::testing::TestParamInfo<int>& param) {
                           return std::string(sigabbrev_np(param.param));
                         });

TEST(TerminationHoldOthersTest, ReleaseRestoresTheMaskAsItWas) {
  sigset_t before;
  sigset_t extra;
  sigemptyset(&extra);
  sigaddset(&extra, SIGINT);  // already blocked before the hold: stays blocked after it
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &extra, &before), 0);
  PosixTerminationSignals signals;
  signals.hold();
  sigset_t during;
  sigprocmask(SIG_BLOCK, nullptr, &during);
  EXPECT_EQ(sigismember(&during, SIGHUP), 1);
  EXPECT_EQ(sigismember(&during, SIGTERM), 1);
  EXPECT_EQ(sigismember(&during, SIGQUIT), 1);
  EXPECT_EQ(sigismember(&during, SIGTSTP), 1);
  signals.release();
  sigset_t after;
  sigprocmask(SIG_SETMASK, &before, &after);
  EXPECT_EQ(sigismember(&after, SIGINT), 1);
  EXPECT_EQ(sigismember(&after, SIGHUP), sigismember(&before, SIGHUP));
  EXPECT_EQ(sigismember(&after, SIGTERM), sigismember(&before, SIGTERM));
}

}  // namespace
}  // namespace hopgate
