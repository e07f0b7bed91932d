// The built hopgat and the caller's line (a pseudo-terminal): started with standard
// descriptors closed, on a line whose output an earlier program suspended, and on a line
// that takes nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "tests/support/program_host.h"
#include "tests/support/pty.h"
#include "tests/support/run_program.h"
#include "tests/support/sample_board.h"
#include "tests/support/temp_dir.h"

namespace hopgate {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

const char kCallerBanner[] =
    "`Hopgate!'      Version 4.6 Beta 11/25/90 13:54:40\r\n"
    " \r\n \r\n \r\n \r\n \r\n \r\n"
    "Door Now Loading!\r\n";
const char kDropFile[] =
    "The Heron's Nest BBS!\r\nOrlin\r\nShoemaker\r\nCOM1\r\n2400  BAUD,N,8,1\r\n0\r\n"
    "JOHN\r\nsmith\r\nUnused, Line\r\n1\r\n20\r\n 45 \r\n";

class HopgatSerialLineTest : public ::testing::Test {
 protected:
  HopgatSerialLineTest() {
    board.pcboard_dat.serial_device(line.designation() + ":");
    testing::write_sample_board(dir.path(), board);
  }

  // Line n (from 1) of HOPGAT.ERR, without its CR LF.
  std::string report_line(int n) const {
    const std::string report = dir.read("HOPGAT.ERR");
    std::size_t at = 0;
    for (int i = 1; i < n; ++i) at = report.find("\r\n", at) + 2;
    return report.substr(at, report.find("\r\n", at) - at);
  }

  testing::PtyPair line;
  testing::TempDir dir;
  testing::SampleBoard board;
};

// Runs hopgat with the descriptors in `closed` closed and the others on /dev/null; gives the
// exit status, -1 after a signal.
int run_with_closed(const std::string& dir, const std::set<int>& closed) {
  const pid_t pid = ::fork();
  if (pid < 0) return -2;
  if (pid == 0) {
    const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
    for (int fd = 0; fd <= 2; ++fd) {
      if (closed.contains(fd)) {
        ::close(fd);
      } else if (::dup2(null_fd, fd) < 0) {
        ::_exit(126);
      }
    }
    const std::vector<std::string> command = testing::program_command(HOPGAT_PATH);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(HopgatSerialLineTest, ClosedStandardDescriptorsLeaveTheCallerExactlyTheBanner) {
  HOPGATE_POSIX_PROGRAMS_ONLY(
      "a Windows program has standard handles, not descriptors; closed descriptors are met "
      "by Wine's own start, before the program runs (with 0 and 1 closed, Wine's run ends in "
      "status 1 without a crash report)");
  for (const std::set<int>& closed : {std::set<int>{1}, std::set<int>{0}, std::set<int>{2},
                                      std::set<int>{0, 1}, std::set<int>{0, 1, 2}}) {
    SCOPED_TRACE("closed: " + std::to_string(closed.size()) + " from " +
                 std::to_string(*closed.begin()));
    EXPECT_EQ(run_with_closed(dir.path(), closed), 0);
    EXPECT_EQ(line.read_all(), kCallerBanner);
    EXPECT_EQ(dir.read("DORINFO1.DEF"), kDropFile);
    EXPECT_FALSE(dir.exists("HOPGAT.ERR"));
  }
}

TEST_F(HopgatSerialLineTest, OutputSuspendedBeforeTheRunIsResumed) {
  const int fd = ::open(line.device().c_str(), O_WRONLY | O_NOCTTY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::tcflow(fd, TCOOFF), 0);
  ::close(fd);
  const auto start = steady_clock::now();
  const testing::ProgramResult result = testing::run_program(HOPGAT_PATH, dir.path());
  EXPECT_LT(steady_clock::now() - start, milliseconds(3000));
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  EXPECT_EQ(line.read_all(), kCallerBanner);
  EXPECT_EQ(dir.read("DORINFO1.DEF"), kDropFile);
}

TEST_F(HopgatSerialLineTest, LineThatTakesNothingEndsIn57WithinItsDeadline) {
  // The far end reads nothing, and the line's buffers towards it are full.
  ASSERT_GT(line.fill_line(), 0U);
  dir.write("DORINFO1.DEF", "from an earlier run\r\n");
  const auto start = steady_clock::now();
  const testing::ProgramResult result = testing::run_program(HOPGAT_PATH, dir.path());
  const auto took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
  EXPECT_EQ(result.exit_status, 1) << result.out << result.err;
  EXPECT_EQ(report_line(7), "Configuration Error: Input/Output Error With COM Port");
  // The banner's 89 bytes need 0.37 s at 2400 bps; the grace is 3 s. The crash report's
  // pause takes little here.
  EXPECT_GE(took, milliseconds(3300));
  EXPECT_LT(took, milliseconds(6000));
  EXPECT_EQ(dir.read("DORINFO1.DEF"), "from an earlier run\r\n");
}

}  // namespace
}  // namespace hopgate
