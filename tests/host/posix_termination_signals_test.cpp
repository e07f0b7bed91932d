// The hold on termination signals, in a child process that sends itself each signal.
#include "host/posix/posix_termination_signals.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "tests/support/child_process.h"

namespace hopgate {
namespace {

class TerminationHoldTest : public ::testing::TestWithParam<int> {};

// The child reports, through a pipe, how far it came: 'h' while the signal was held off,
// 'r' after the release (which it must not reach).
TEST_P(TerminationHoldTest, SignalDuringTheHoldTakesEffectAtTheRelease) {
  const int signal_number = GetParam();
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t pid = testing::fork_for_test();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(report[0]);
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
  char got[4] = {};
  std::size_t count = 0;
  for (ssize_t n; count < sizeof got && (n = ::read(report[0], got + count, 1)) > 0;) ++count;
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_EQ(std::string(got, count), "h") << ::strsignal(signal_number);
  ASSERT_TRUE(WIFSIGNALED(status)) << ::strsignal(signal_number);
  EXPECT_EQ(WTERMSIG(status), signal_number);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationHoldTest, ::testing::Values(SIGHUP, SIGINT, SIGTERM),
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
  signals.release();
  sigset_t after;
  sigprocmask(SIG_SETMASK, &before, &after);
  EXPECT_EQ(sigismember(&after, SIGINT), 1);
  EXPECT_EQ(sigismember(&after, SIGHUP), sigismember(&before, SIGHUP));
  EXPECT_EQ(sigismember(&after, SIGTERM), sigismember(&before, SIGTERM));
}

}  // namespace
}  // namespace hopgate
