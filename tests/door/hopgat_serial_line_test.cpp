// The built hopgat and the caller's line (a pseudo-terminal): started with standard
// descriptors closed, on a line whose output an earlier program suspended, on a line that
// takes nothing, and on ports that cannot be had, each failure with its reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/other_user.h"
#include "tests/support/program_host.h"
#include "tests/support/pty.h"
#include "tests/support/run_program.h"
#include "tests/support/sample_board.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_name.h"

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
  const pid_t pid = testing::fork_for_test();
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
      "a Windows program has standard handles, not descriptors: under Wine, descriptors 0 to 2 "
      "closed are met by Wine's own start before the program runs, and what the program then "
      "gets as its handles is Wine's doing (seen: the screen's lines on descriptor 2, and runs "
      "with 0 and 1 closed ending in status 1 without a crash report)");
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
  const int fd = ::open(line.device().c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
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
  EXPECT_TRUE(result.err.ends_with(testing::plain_screen(": the line took no output in time\n")))
      << result.err;
  // The banner's 89 bytes need 0.37 s at 2400 bps; the grace is 3 s. The crash report's
  // pause takes little here.
  EXPECT_GE(took, milliseconds(3300));
  EXPECT_LT(took, milliseconds(6000));
  EXPECT_EQ(dir.read("DORINFO1.DEF"), "from an earlier run\r\n");
}

// Whether the process `pid` has the device `device` open.
bool holds(pid_t pid, const std::string& device) {
  std::error_code error;
  const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
    if (std::filesystem::read_symlink(fd.path(), error) == device) return true;
  }
  return false;
}

TEST_F(HopgatSerialLineTest, FarEndThatHangsUpWhileTheDoorSendsEndsIn57AtOnce) {
  // The far end reads nothing until it hangs up: the door waits for room on the line.
  ASSERT_GT(line.fill_line(), 0U);
  testing::StartedProgram run(HOPGAT_PATH, dir.path());
  const auto opened_by = steady_clock::now() + milliseconds(5000);
  while (!holds(run.pid(), line.device()) && steady_clock::now() < opened_by) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  ASSERT_TRUE(holds(run.pid(), line.device())) << "the door never opened the line";
  const auto hung_up = steady_clock::now();
  line.close_master();
  const testing::ProgramResult result = run.wait();
  EXPECT_EQ(result.exit_status, 1) << result.out << result.err;
  if (testing::kWindowsPrograms) {
    // Wine tells the hang-up as a failed write, without what it was.
    EXPECT_TRUE(result.err.starts_with("hopgat: Device I/O error (57): " + line.designation() +
                                       ": (\\\\.\\" + line.designation() +
                                       "), greeting the caller over the serial port named in "
                                       "item 52 of PCBOARD.DAT"))
        << result.err;
  } else {
    EXPECT_EQ(result.err, "hopgat: Device I/O error (57): " + line.device() + ": (" +
                              line.device() +
                              "), greeting the caller over the serial port named in item 52 of "
                              "PCBOARD.DAT: the far end has hung up\n");
  }
  EXPECT_EQ(report_line(7), "Configuration Error: Input/Output Error With COM Port");
  // Not held to the line's deadline (3 s and more): the hang-up ends the wait.
  EXPECT_LT(steady_clock::now() - hung_up, milliseconds(2500));
}

// The user a run is made as: the superuser opens a port that another program holds for
// itself alone (TIOCEXCL) all the same, so that case runs as nobody, and the program it runs
// is a copy that nobody can reach wherever the build is.
struct RunAs {
  testing::OtherUser user;
  std::string program;
};

// Runs hopgat with `args` in `dir` as `as` (as this process's own user, the built program,
// without one); standard input on /dev/null.
testing::ProgramResult run_hopgat(const std::string& dir, const std::vector<std::string>& args,
                                  const std::optional<RunAs>& as) {
  int out[2];
  int err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
  const std::string program = as ? as->program : std::string(HOPGAT_PATH);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_fd < 0 || ::dup2(null_fd, 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0 ||
        ::chdir(dir.c_str()) != 0) {
      ::_exit(126);
    }
    if (as && !testing::become(as->user)) ::_exit(126);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  testing::ProgramResult result;
  // Both outputs are a few lines, well within a pipe's buffer: read once the program ends.
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  for (const auto& [fd, text] : {std::pair{out[0], &result.out}, std::pair{err[0], &result.err}}) {
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
      text->append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
  }
  return result;
}

// What stands where item 52 of PCBOARD.DAT leads, what is then wrong, and the run's line.
struct PortCase {
  const char* what;
  // Makes what stands at the port, given the door directory and the caller's line; gives
  // item 52 (with its colon).
  std::function<std::string(testing::TempDir&, testing::PtyPair&)> port;
  const char* failure;  // "Device unavailable (68)"
  const char* reason;
  const char* cause;  // the crash report's cause
  bool held_by_another_program = false;
};

const char kUnknownCause[] = "Cause Of Error Unknown";
const char kComPortCause[] = "Configuration Error: Input/Output Error With COM Port";

class HopgatPortFailureTest : public HopgatSerialLineTest,
                              public ::testing::WithParamInterface<PortCase> {};

// "COM99: (/dev/ttyS98)", "/x/fifo: (/x/fifo)": item 52 and the device it names.
std::string port_subject(const std::string& item_52) {
  const std::string designation = item_52.substr(0, item_52.size() - 1);
  if (designation.starts_with("/")) return item_52 + " (" + designation + ")";
  return item_52 + " (/dev/ttyS" + std::to_string(std::stoi(designation.substr(3)) - 1) + ")";
}

TEST_P(HopgatPortFailureTest, RunAndCheckNameThePortAndWhyItFailed) {
  HOPGATE_POSIX_PROGRAMS_ONLY(
      "the cases are POSIX devices (a file, a FIFO, /dev/ttyS98, host links, TIOCEXCL), which "
      "a Windows program names as COMn: only; WindowsSerialPortTest gives the Win32 reasons");
  const PortCase& c = GetParam();
  std::optional<RunAs> user;
  std::optional<testing::ProgramCopy> copy;
  int holder = -1;
  if (c.held_by_another_program) {
    if (::geteuid() == 0) {
      std::string why_not;
      const std::optional<testing::OtherUser> nobody = testing::other_user("nobody", why_not);
      if (!nobody) GTEST_SKIP() << why_not << ": root opens a held port";
      copy.emplace(HOPGAT_PATH, *nobody);
      if (!copy->why_not().empty()) GTEST_SKIP() << copy->why_not();
      user = RunAs{*nobody, copy->path()};
      // Nobody may read the door's files and write its crash report, and open the line.
      for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        ::chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0644);
      }
      ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
      ASSERT_EQ(::chmod(line.device().c_str(), 0666), 0);
      const std::string door = testing::unreachable_for(*nobody, dir.path(), R_OK | W_OK | X_OK);
      if (!door.empty()) GTEST_SKIP() << door;
    }
    holder = ::open(line.device().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::ioctl(holder, TIOCEXCL), 0);
  }
  const std::string item_52 = c.port(dir, line);
  dir.write("PCB/PCBOARD.DAT", board.pcboard_dat.serial_device(item_52).text());
  const std::string told = "hopgat: " + std::string(c.failure) + ": " + port_subject(item_52);

  const testing::ProgramResult run = run_hopgat(dir.path(), {}, user);
  EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
  EXPECT_EQ(run.err, told +
                         ", greeting the caller over the serial port named in item 52 of "
                         "PCBOARD.DAT: " +
                         c.reason + "\n");
  EXPECT_EQ(report_line(7), c.cause);

  const testing::ProgramResult check = run_hopgat(dir.path(), {"--check"}, user);
  EXPECT_EQ(check.exit_status, 1) << check.out;
  // A link to nothing is most often a telnet bridge's between calls, which the check says.
  const std::string bridge = std::string(c.reason) == "a link that leads nowhere"
                                 ? "; a telnet bridge makes its link only during a call"
                                 : "";
  EXPECT_NE(check.out.find(told + ", opening the serial port named in item 52 of PCBOARD.DAT: " +
                           c.reason + bridge + "\n"),
            std::string::npos)
      << check.out;
  if (holder >= 0) ::close(holder);
}

using Dir = testing::TempDir&;
using Line = testing::PtyPair&;

INSTANTIATE_TEST_SUITE_P(
    Table, HopgatPortFailureTest,
    ::testing::Values(
        PortCase{"a regular file",
                 [](Dir d, Line) {
                   d.write("not-a-port", "");
                   return d / "not-a-port:";
                 },
                 "Device unavailable (68)", "not a terminal", kUnknownCause},
        PortCase{"a FIFO",
                 [](Dir d, Line) {
                   EXPECT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0);
                   return d / "fifo:";
                 },
                 "Device unavailable (68)", "not a terminal", kUnknownCause},
        PortCase{"a COM port with no device", [](Dir, Line) { return std::string("COM99:"); },
                 "Device unavailable (68)", "no such device", kUnknownCause},
        PortCase{"a dangling link",
                 [](Dir d, Line) {
                   EXPECT_EQ(::symlink((d / "gone").c_str(), (d / "ttyTELNET").c_str()), 0);
                   return d / "ttyTELNET:";
                 },
                 "Device unavailable (68)", "a link that leads nowhere", kUnknownCause},
        PortCase{"a line held by another program", [](Dir, Line l) { return l.device() + ":"; },
                 "Path/File access error (75)", "in use by another program", kUnknownCause, true},
        // A pseudo-terminal goes with its far end: nothing of that name is left.
        PortCase{"a line whose far end hung up before the run",
                 [](Dir, Line l) {
                   l.close_master();
                   return l.device() + ":";
                 },
                 "Device unavailable (68)", "no such device", kUnknownCause},
        PortCase{"a bridge's link to a line whose far end hung up",
                 [](Dir d, Line l) {
                   EXPECT_EQ(::symlink(l.device().c_str(), (d / "ttyTELNET").c_str()), 0);
                   l.close_master();
                   return d / "ttyTELNET:";
                 },
                 "Device unavailable (68)", "a link that leads nowhere", kUnknownCause},
        PortCase{"a line with nothing behind it",
                 [](Dir, Line) {
                   static testing::LockedPty locked;
                   return locked.device() + ":";
                 },
                 "Device I/O error (57)", "nothing answers behind it", kComPortCause}),
    testing::name_by(&PortCase::what));

}  // namespace
}  // namespace hopgate
