// The deployments the README describes, each tried for real: telnet callers through a socat
// bridge, a door that reads dorinfo1.def in lower case, and COM1: as the first serial port.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <strings.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "tests/support/child_process.h"
#include "tests/support/other_user.h"
#include "tests/support/program_host.h"
#include "tests/support/pty.h"
#include "tests/support/run_program.h"
#include "tests/support/sample_board.h"
#include "tests/support/temp_dir.h"

namespace hopgate {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char kCallerBanner[] =
    "`Hopgate!'      Version 4.6 Beta 11/25/90 13:54:40\r\n"
    " \r\n \r\n \r\n \r\n \r\n \r\n"
    "Door Now Loading!\r\n";

const char kSocat[] = "/usr/bin/socat";

// A loopback TCP port that was free a moment ago.
int free_port() {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::close(s);
    return -1;
  }
  ::close(s);
  return ntohs(address.sin_port);
}

// A telnet caller: a TCP connection to the port, retried while the bridge is starting.
int connect_caller(int port) {
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < deadline) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return s;
    ::close(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

// What arrives on `fd` until `expected_size` bytes have come or `bound` passes.
std::string receive(int fd, std::size_t expected_size,
                    std::chrono::milliseconds bound = std::chrono::seconds(5)) {
  std::string got;
  const auto deadline = Clock::now() + bound;
  while (got.size() < expected_size && Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[512];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// socat bridging a loopback TCP port to a pseudo-terminal reached under a fixed name, with
// `pty_options` added to the pseudo-terminal's address (",user=nobody,mode=600").
class SocatBridge {
 public:
  SocatBridge(int port, const std::string& link, const std::string& pty_options = {}) {
    pid_ = testing::fork_for_test();
    if (pid_ == 0) {
      const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
      ::dup2(null_fd, 0);
      ::dup2(null_fd, 1);
      const std::string listen = "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr";
      const std::string pty = "PTY,link=" + link + ",rawer" + pty_options;
      ::execl(kSocat, kSocat, listen.c_str(), pty.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~SocatBridge() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  SocatBridge(const SocatBridge&) = delete;
  SocatBridge& operator=(const SocatBridge&) = delete;

 private:
  pid_t pid_ = -1;
};

TEST(HopgatRecipesTest, TelnetCallerThroughSocatReceivesTheBannerAndThenTheDoor) {
  if (!fs::exists(kSocat)) {
    GTEST_SKIP() << "socat is not installed (.ci/run installs it: apt-get install socat)";
  }
  testing::TempDir door;
  const std::string link = door / "ttyTELNET";
  const int port = free_port();
  ASSERT_GT(port, 0);
  SocatBridge bridge(port, link);
  const int caller = connect_caller(port);
  ASSERT_GE(caller, 0) << "no connection to socat on port " << port;
  // socat makes the pseudo-terminal and its link once the caller is connected.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!fs::exists(link) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(fs::exists(link)) << "socat made no " << link;

  testing::SampleBoard board;
  // Item 52, with its colon: the link itself, or for the Windows programs a COM port that
  // Wine leads to it.
  const testing::PortLink item_52(link);
  board.pcboard_dat.serial_device(item_52.designation() + ":");
  testing::write_sample_board(door.path(), board);
  testing::ProgramResult run = testing::run_program(HOPGAT_PATH, door.path());
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  EXPECT_EQ(receive(caller, sizeof kCallerBanner - 1), kCallerBanner);

  // The door program, started next by the batch file, reaches the same caller.
  testing::write_host_file(link, "Welcome to the door\r\n");
  EXPECT_EQ(receive(caller, 21), "Welcome to the door\r\n");
  ::close(caller);
}

// Runs `program` in `dir` as `user`, with standard input on /dev/null; gives its status (-1
// when a signal ended it, -2 when it did not end within ten seconds) and its two outputs.
testing::ProgramResult run_as(const testing::OtherUser& user, const std::string& program,
                              const std::string& dir) {
  testing::ProgramResult result;
  int out[2];
  int err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return result;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return result;
  }
  testing::ChildProcess child(testing::fork_for_test());
  if (child.pid() == 0) {
    const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_fd < 0 || ::dup2(null_fd, 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0 ||
        ::chdir(dir.c_str()) != 0 || !testing::become(user)) {
      ::_exit(126);
    }
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  // A few lines each, well within a pipe's buffer: read once the program has ended.
  const std::optional<int> status = child.wait_raw_for(std::chrono::seconds(10));
  result.exit_status = !status ? -2 : WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  for (const auto& [fd, text] : {std::pair{out[0], &result.out}, std::pair{err[0], &result.err}}) {
    char buffer[4096];
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 0) > 0) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      text->append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
  }
  return result;
}

// The telnet recipe with a door user who is not root: the bridge, run as root, makes a line only
// root may open, so the door fails with Permission denied; socat's user= and mode= give the line
// to the door's user, whose run then greets the caller.
TEST(HopgatRecipesTest, TelnetDoorUserWhoIsNotRootGetsTheLineTheBridgeGivesThem) {
  HOPGATE_POSIX_PROGRAMS_ONLY("users and the modes of a pseudo-terminal are POSIX's");
  if (!fs::exists(kSocat)) {
    GTEST_SKIP() << "socat is not installed (.ci/run installs it: apt-get install socat)";
  }
  std::string why_not;
  const std::optional<testing::OtherUser> nobody = testing::other_user("nobody", why_not);
  if (!nobody) GTEST_SKIP() << why_not;
  const testing::ProgramCopy hopgat(HOPGAT_PATH, *nobody);
  if (!hopgat.why_not().empty()) GTEST_SKIP() << hopgat.why_not();

  testing::TempDir door;
  const std::string link = door / "ttyTELNET";
  testing::SampleBoard board;
  board.pcboard_dat.serial_device(link + ":");
  testing::write_sample_board(door.path(), board);
  // The door's user reads its files and writes DORINFO1.DEF and HOPGAT.ERR there.
  for (const auto& entry : fs::recursive_directory_iterator(door.path())) {
    ASSERT_EQ(::chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0644), 0);
  }
  ASSERT_EQ(::chmod(door.path().c_str(), 0777), 0);
  const std::string closed = testing::unreachable_for(*nobody, door.path(), R_OK | W_OK | X_OK);
  if (!closed.empty()) GTEST_SKIP() << closed;

  // One call through each bridge: the caller connected, the link made, the door run.
  // What the caller gets is waited for while it comes; after a run that failed, whatever the
  // bridge still had on its way would have come within a moment.
  const auto call = [&](const std::string& pty_options, std::string& received,
                        std::chrono::milliseconds bound) {
    const int port = free_port();
    EXPECT_GT(port, 0);
    SocatBridge bridge(port, link, pty_options);
    const int caller = connect_caller(port);
    EXPECT_GE(caller, 0) << "no connection to socat on port " << port;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!fs::exists(link) && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(fs::exists(link)) << "socat made no " << link;
    testing::ProgramResult run = run_as(*nobody, hopgat.path(), door.path());
    if (caller >= 0) {
      received = receive(caller, sizeof kCallerBanner - 1, bound);
      ::close(caller);
    }
    return run;
  };

  std::string received;
  const testing::ProgramResult refused = call("", received, std::chrono::milliseconds(500));
  EXPECT_EQ(refused.exit_status, 1) << refused.out << refused.err;
  EXPECT_TRUE(refused.err.starts_with("hopgat: Permission denied (70): " + link + ": ("))
      << refused.err;
  EXPECT_EQ(received, "");
  ASSERT_TRUE(fs::exists(door / "HOPGAT.ERR"));
  fs::remove(door / "HOPGAT.ERR");
  // The first bridge has ended (killed, it leaves its link behind); the next makes its own.
  fs::remove(link);

  const testing::ProgramResult greeted =
      call(",user=nobody,mode=600", received, std::chrono::seconds(5));
  EXPECT_EQ(greeted.exit_status, 0) << greeted.out << greeted.err;
  EXPECT_EQ(greeted.err, "");
  EXPECT_EQ(received, kCallerBanner);
  EXPECT_TRUE(door.read("DORINFO1.DEF").starts_with("The Heron's Nest BBS!\r\n"));
  EXPECT_FALSE(fs::exists(door / "HOPGAT.ERR"));
}

TEST(HopgatRecipesTest, DoorThatReadsLowerCaseDropFileFindsItWrittenThere) {
  testing::PtyPair line;
  testing::TempDir door;
  testing::SampleBoard board;
  board.pcboard_dat.serial_device(line.designation() + ":");
  testing::write_sample_board(door.path(), board);
  door.write("dorinfo1.def", "");  // made once by the sysop, in the case the door reads
  testing::ProgramResult run = testing::run_program(HOPGAT_PATH, door.path());
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  const std::string drop_file = door.read("dorinfo1.def");
  EXPECT_EQ(drop_file.substr(0, 23), "The Heron's Nest BBS!\r\n");
  EXPECT_EQ(std::count(drop_file.begin(), drop_file.end(), '\n'), 12);
  int drop_files = 0;
  for (const auto& entry : fs::directory_iterator(door.path())) {
    if (entry.path().filename().string().size() == 12 &&
        ::strcasecmp(entry.path().filename().c_str(), "DORINFO1.DEF") == 0) {
      ++drop_files;
    }
  }
  EXPECT_EQ(drop_files, 1) << "a second drop file beside dorinfo1.def";
}

// COM1: is the first serial port, /dev/ttyS0. This machine has no 16550 behind its ttyS0, and
// the test must not send to the machine's own port: in a mount namespace of its own, hopgat
// finds a pseudo-terminal bound over /dev/ttyS0, and the caller on it receives the banner.
TEST(HopgatRecipesTest, Com1IsTheFirstSerialPort) {
  HOPGATE_POSIX_PROGRAMS_ONLY(
      "COM1: is \\\\.\\COM1 on Windows, which Wine's registry leads to a link of the build "
      "tree; WindowsSerialPortTest shows the names");
  if (!fs::exists("/dev/ttyS0")) GTEST_SKIP() << "no /dev/ttyS0 to stand in for";
  testing::PtyPair line;
  testing::TempDir door;
  testing::SampleBoard board;
  board.pcboard_dat.serial_device("COM1:");
  testing::write_sample_board(door.path(), board);
  constexpr int kNoNamespace = 125;
  const pid_t pid = testing::fork_for_test();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(line.device().c_str(), "/dev/ttyS0", nullptr, MS_BIND, nullptr) != 0) {
      ::_exit(kNoNamespace);
    }
    const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0 || ::dup2(null_fd, 0) < 0 || ::dup2(null_fd, 1) < 0 ||
        ::chdir(door.path().c_str()) != 0) {
      ::_exit(126);
    }
    ::execl(HOPGAT_PATH, HOPGAT_PATH, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNoNamespace) {
    GTEST_SKIP() << "no mount namespace here (needs root): COM1: was not tried";
  }
  EXPECT_EQ(WEXITSTATUS(status), 0) << (door.exists("HOPGAT.ERR") ? door.read("HOPGAT.ERR") : "");
  EXPECT_EQ(line.read_all(), kCallerBanner);
}

}  // namespace
}  // namespace hopgate
