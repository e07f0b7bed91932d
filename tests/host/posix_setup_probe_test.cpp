/*
 * Runs the setup checks on speeds, ports and directories and compares the way each one fails. A
 * check returns quietly or throws an IoError, which failure_of turns into an optional that is
 * empty on success. Ports are tried on pseudo-terminals and on nodes in a temporary directory,
 * file names relative to the current directory. Besides the verdicts, the tests require that a
 * check leaves no trace: line modes, sent bytes and files stay as they were.
 */
#include "host/posix/posix_setup_probe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>

#include <chrono>

#include "host/io_failure.h"
#include "host/port_error.h"
#include "tests/support/pty.h"
#include "tests/support/temp_dir.h"

namespace hopgate {
namespace {

// Exceptions other than IoError pass through and fail the test, so an empty result means that the
// probe ran to its end.
template <typename Probe>
std::optional<IoFailure> failure_of(Probe probe) {
  try {
    probe();
  } catch (const IoError& error) {
    return error.failure();
  }
  return std::nullopt;
}

TEST(PosixSetupProbeTest, SpeedsTheLineCanBeSetTo) {
  PosixSetupProbe probe;
  for (long speed : {300L, 2400L, 9600L, 19200L, 115200L}) {
    EXPECT_EQ(failure_of([&] { probe.check_speed(speed, ""); }), std::nullopt) << speed;
  }
  // 960 and 12345 are no terminal speeds, and 2400000000 is beyond a signed 32-bit integer, so it
  // must be refused and not cut down to some other number.
  for (long speed : {0L, 960L, 12345L, 2400000000L}) {
    EXPECT_EQ(failure_of([&] { probe.check_speed(speed, ""); }), IoFailure::IllegalFunctionCall)
        << speed;
  }
}

TEST(PosixSetupProbeTest, PortThatOpensAsATerminalIsLeftAsItWas) {
  testing::PtyPair line;
  line.spoil_line_mode();
  // Taken after the mode was spoiled: a probe that left the line as the door sets it would show up
  // as a difference.
  const termios before = line.line_mode();
  PosixSetupProbe probe;
  EXPECT_EQ(failure_of([&] { probe.check_port(line.device()); }), std::nullopt);
  const termios after = line.line_mode();
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&before));
  // The check must not send anything to whatever is connected to the port.
  EXPECT_EQ(line.read_all(), "");
}

TEST(PosixSetupProbeTest, PortsThatAreNone) {
  testing::TempDir dir;
  dir.write("file", "");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "link").c_str()), 0);
  // The slave of a pty that is still locked exists as a node but cannot be opened, which gives a
  // device with no answer behind it.
  testing::LockedPty locked;
  PosixSetupProbe probe;
  struct Case {
    std::string designation;
    IoFailure failure;
    std::optional<PortFault> fault;
  };
  const Case cases[] = {
      {"LPT1", IoFailure::DeviceUnavailable, std::nullopt},
      {"/dev/nonexistent", IoFailure::DeviceUnavailable, PortFault::NoSuchDevice},
      {"/dev/null", IoFailure::DeviceUnavailable, PortFault::NotATerminal},
      {dir / "file", IoFailure::DeviceUnavailable, PortFault::NotATerminal},
      {dir.path(), IoFailure::DeviceUnavailable, PortFault::NotATerminal},
      // Nobody reads it: no wait for one.
      {dir / "fifo", IoFailure::DeviceUnavailable, PortFault::NotATerminal},
      {dir / "link", IoFailure::DeviceUnavailable, PortFault::DanglingLink},
      {locked.device(), IoFailure::DeviceIoError, PortFault::NoAnswer},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    try {
      probe.check_port(c.designation);
      ADD_FAILURE() << c.designation << " passed";
    } catch (const IoError& error) {
      EXPECT_EQ(error.failure(), c.failure) << c.designation;
      EXPECT_EQ(port_fault_of(error), c.fault) << c.designation << ": " << error.what();
    }
    // The limit covers each case separately, so none of them may wait out a long timeout before it
    // is refused.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.designation;
  }
  EXPECT_EQ(testing::read_host_file(dir / "file"), "");
}

TEST(PosixSetupProbeTest, DirectoriesAFileCouldBeCreatedIn) {
  testing::TempDir dir;
  dir.make_dir("Logs");
  dir.write("plain", "");
  PosixSetupProbe probe;
  testing::CurrentDirectory here(dir.path());
  EXPECT_EQ(failure_of([&] { probe.check_directory_writable("DORINFO1.DEF"); }), std::nullopt);
  // LOGS finds the directory made as Logs, since the directory part is matched without regard to
  // case.
  EXPECT_EQ(failure_of([&] { probe.check_directory_writable("LOGS\\DOOR.LOG"); }), std::nullopt);
  EXPECT_EQ(failure_of([&] { probe.check_directory_writable("NOPE\\DOOR.LOG"); }),
            IoFailure::PathNotFound);
  // PLAIN matches an existing regular file, and a path that leads through a file fails just like
  // one through a missing directory.
  EXPECT_EQ(failure_of([&] { probe.check_directory_writable("PLAIN\\DOOR.LOG"); }),
            IoFailure::PathNotFound);
  EXPECT_EQ(failure_of([&] { probe.check_directory_writable("DOOR|LOG"); }),
            IoFailure::BadFileName);
  // Root may write regardless of permission bits, so the read-only case is tried only for other
  // users.
  if (::geteuid() != 0) {
    ::chmod((dir / "Logs").c_str(), 0555);
    EXPECT_EQ(failure_of([&] { probe.check_directory_writable("LOGS\\DOOR.LOG"); }),
              IoFailure::PermissionDenied);
    ::chmod((dir / "Logs").c_str(), 0755);
  }
  // Whatever way the directory was tried, the named file itself must not be there afterwards.
  EXPECT_FALSE(dir.exists("DORINFO1.DEF"));
  EXPECT_FALSE(dir.exists("Logs/DOOR.LOG"));
}

}  // namespace
}  // namespace hopgate
