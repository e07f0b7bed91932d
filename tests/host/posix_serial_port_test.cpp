// The serial port through real termios, on pseudo-terminal pairs standing in for the line.
#include "host/posix/posix_serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

#include "host/io_failure.h"
#include "host/port_error.h"
#include "tests/support/pty.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_name.h"

namespace hopgate {
namespace {

TEST(SerialDevicePathTest, ComPortsAreTtySAndSlashNamesADevice) {
  struct Case {
    const char* designation;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"COM1", "/dev/ttyS0"},       {"com2", "/dev/ttyS1"},
      {"COM10", "/dev/ttyS9"},      {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"/dev/pts/7", "/dev/pts/7"}, {"COM0", std::nullopt},
      {"COM", std::nullopt},        {"COM1A", std::nullopt},
      {"LPT1", std::nullopt},       {"dev/ttyS0", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(serial_device_path(c.designation), c.path) << c.designation;
}

TEST(SerialDevicePathTest, HostMapEntryReplacesTheRuleForItsPortOnly) {
  HostMap map;
  map.ports[1] = "/dev/ttyUSB0";
  map.ports[12] = "/bbs/node12/ttyTELNET";
  EXPECT_EQ(serial_device_path("COM1", map), "/dev/ttyUSB0");
  EXPECT_EQ(serial_device_path("com01", map), "/dev/ttyUSB0");
  EXPECT_EQ(serial_device_path("COM12", map), "/bbs/node12/ttyTELNET");
  EXPECT_EQ(serial_device_path("COM2", map), "/dev/ttyS1");
  EXPECT_EQ(serial_device_path("/dev/pts/7", map), "/dev/pts/7");
  EXPECT_EQ(serial_device_path("COM0", map), std::nullopt);
}

TEST(PosixSerialPortTest, SetsTheLineSendsBytesUntranslatedAndLeavesTheCallUp) {
  testing::PtyPair line;
  line.spoil_line_mode();
  PosixSerialPorts ports;
  std::unique_ptr<ByteSink> port = ports.open(SerialLine{line.device(), 9600});
  port->write("Door\r\n");
  port->write("\n\r");
  port->close();
  EXPECT_EQ(line.read_all(), "Door\r\n\n\r");

  const termios mode = line.line_mode();
  EXPECT_EQ(mode.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(mode.c_cflag & (PARENB | CSTOPB | CRTSCTS | HUPCL), 0U);
  EXPECT_NE(mode.c_cflag & CLOCAL, 0U);
  EXPECT_EQ(mode.c_iflag & (IXON | IXOFF), 0U);
  EXPECT_EQ(mode.c_oflag & OPOST, 0U);
  EXPECT_EQ(::cfgetospeed(&mode), static_cast<speed_t>(B9600));
}

// A line that an earlier run left as the door sets it, then changed in one respect by another
// program (or not at all): the door's open leaves it set as the door sets it every time.
TEST(PosixSerialPortTest, LineLeftByAnEarlierRunIsSetAgainWhereAnythingDiffers) {
  struct Case {
    const char* what;
    std::function<void(termios&)> change;
  };
  const Case cases[] = {
      {"nothing", [](termios&) {}},
      {"hang-up on close", [](termios& m) { m.c_cflag |= HUPCL; }},
      {"another speed", [](termios& m) { ::cfsetospeed(&m, B2400); }},
      {"translated output", [](termios& m) { m.c_oflag |= OPOST | ONLCR; }},
      {"XON/XOFF", [](termios& m) { m.c_iflag |= IXON | IXOFF; }},
      {"echo", [](termios& m) { m.c_lflag |= ECHO | ICANON; }},
      {"RTS/CTS", [](termios& m) { m.c_cflag |= CRTSCTS; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::PtyPair line;
    PosixSerialPorts ports;
    std::unique_ptr<ByteSink> first = ports.open(SerialLine{line.device(), 9600});
    first->close();
    const termios door_mode = line.line_mode();
    termios changed = door_mode;
    c.change(changed);
    ASSERT_NO_THROW(line.set_line_mode(changed));
    std::unique_ptr<ByteSink> port = ports.open(SerialLine{line.device(), 9600});
    port->write("\n\rDoor\r\n");
    port->close();
    EXPECT_EQ(line.read_all(), "\n\rDoor\r\n");
    const termios mode = line.line_mode();
    EXPECT_EQ(mode.c_iflag, door_mode.c_iflag);
    EXPECT_EQ(mode.c_oflag, door_mode.c_oflag);
    EXPECT_EQ(mode.c_cflag, door_mode.c_cflag);
    EXPECT_EQ(mode.c_lflag, door_mode.c_lflag);
    EXPECT_EQ(::cfgetospeed(&mode), static_cast<speed_t>(B9600));
  }
}

struct OpenFailure {
  const char* what;
  std::function<std::string(testing::TempDir&)> device;  // the designation to open
  long speed;
  IoFailure failure;
  std::optional<PortFault> fault;  // the reason the failure gives
};

class PosixSerialPortFailureTest : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(PosixSerialPortFailureTest, OpenFailsWithItsCode) {
  const OpenFailure& c = GetParam();
  testing::TempDir dir;
  PosixSerialPorts ports;
  const std::string designation = c.device(dir);
  try {
    ports.open(SerialLine{designation, c.speed});
    FAIL() << c.what << " opened";
  } catch (const IoError& error) {
    EXPECT_EQ(error.failure(), c.failure) << c.what << ": " << error.what();
    EXPECT_EQ(port_fault_of(error), c.fault) << c.what << ": " << error.what();
  }
}

// `path`, once the call that made it has given `result` 0.
std::string made(int result, const std::string& path) {
  if (result != 0) throw std::runtime_error("cannot make " + path);
  return path;
}

testing::PtyPair& shared_line() {
  static testing::PtyPair line;
  return line;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PosixSerialPortFailureTest,
    ::testing::Values(
        OpenFailure{"no such device node",
                    [](testing::TempDir&) { return std::string("/dev/nonexistent"); }, 2400,
                    IoFailure::DeviceUnavailable, PortFault::NoSuchDevice},
        OpenFailure{"a regular file",
                    [](testing::TempDir& d) {
                      d.write("port", "");
                      return d / "port";
                    },
                    2400, IoFailure::DeviceUnavailable, PortFault::NotATerminal},
        OpenFailure{"a directory", [](testing::TempDir& d) { return d.path(); }, 2400,
                    IoFailure::DeviceUnavailable, PortFault::NotATerminal},
        OpenFailure{"a FIFO nobody reads",
                    [](testing::TempDir& d) {
                      return made(::mkfifo((d / "fifo").c_str(), 0600), d / "fifo");
                    },
                    2400, IoFailure::DeviceUnavailable, PortFault::NotATerminal},
        OpenFailure{"a dangling link",
                    [](testing::TempDir& d) {
                      return made(::symlink((d / "gone").c_str(), (d / "ttyTELNET").c_str()),
                                  d / "ttyTELNET");
                    },
                    2400, IoFailure::DeviceUnavailable, PortFault::DanglingLink},
        OpenFailure{"a link to itself",
                    [](testing::TempDir& d) {
                      return made(::symlink((d / "loop").c_str(), (d / "loop").c_str()),
                                  d / "loop");
                    },
                    2400, IoFailure::DeviceUnavailable, PortFault::DanglingLink},
        OpenFailure{"no COM number", [](testing::TempDir&) { return std::string("LPT1"); }, 2400,
                    IoFailure::DeviceUnavailable, std::nullopt},
        OpenFailure{"a rate the host cannot take",
                    [](testing::TempDir&) { return shared_line().device(); }, 12345,
                    IoFailure::IllegalFunctionCall, std::nullopt},
        OpenFailure{"a node with nothing behind it (EIO)",
                    [](testing::TempDir&) {
                      static testing::LockedPty locked;
                      return locked.device();
                    },
                    2400, IoFailure::DeviceIoError, PortFault::NoAnswer}),
    testing::name_by(&OpenFailure::what));

TEST(PosixSerialPortTest, FarEndGoneWhileSendingIsDeviceIoError) {
  testing::PtyPair line;
  PosixSerialPorts ports;
  std::unique_ptr<ByteSink> port = ports.open(SerialLine{line.device(), 2400});
  line.close_master();
  try {
    port->write("Door Now Loading!\r\n");
    port->close();
    FAIL() << "sent to a line whose far end is gone";
  } catch (const IoError& error) {
    EXPECT_EQ(error.failure(), IoFailure::DeviceIoError) << error.what();
    EXPECT_EQ(port_fault_of(error), PortFault::HungUp) << error.what();
  }
}

// An I/O error is told as a hang-up by what the line reports, POLLHUP, whether or not it also
// reports an error (a pseudo-terminal reports both). Stand-ins for lines that report each
// alone: a pipe whose writer has gone reports POLLHUP only, one whose reader has gone POLLERR
// only; a pipe with both ends open reports neither.
TEST(PosixSerialPortTest, IoErrorOnALineThatReportsAHangUpIsToldAsHungUp) {
  struct Case {
    const char* what;
    bool close_writer;
    bool close_reader;
    bool use_read_end;
    PortFault told;  // an I/O error without a hang-up: nothing behind the line answers
  };
  const Case cases[] = {
      {"hang-up alone", true, false, true, PortFault::HungUp},
      {"error alone", false, true, false, PortFault::NoAnswer},
      {"neither", false, false, true, PortFault::NoAnswer},
  };
  for (const Case& c : cases) {
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe(ends), 0);
    if (c.close_writer) ::close(std::exchange(ends[1], -1));
    if (c.close_reader) ::close(std::exchange(ends[0], -1));
    try {
      throw_line_failure(EIO, c.use_read_end ? ends[0] : ends[1], "COM1");
    } catch (const IoError& error) {
      EXPECT_EQ(error.failure(), IoFailure::DeviceIoError) << c.what;
      EXPECT_EQ(port_fault_of(error), c.told) << c.what << ": " << error.what();
    }
    for (int end : ends) {
      if (end >= 0) ::close(end);
    }
  }
}

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Raises unless `action` fails with DeviceIoError, the line having taken nothing in time;
// gives how long it took to fail.
milliseconds time_to_device_error(const std::function<void()>& action) {
  const auto start = steady_clock::now();
  try {
    action();
    ADD_FAILURE() << "no failure";
  } catch (const IoError& error) {
    EXPECT_EQ(error.failure(), IoFailure::DeviceIoError) << error.what();
    EXPECT_EQ(port_fault_of(error), PortFault::TakesNothing) << error.what();
  }
  return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
}

// Also on a line that an earlier run left set as the door sets it, where nothing else changes.
TEST(PosixSerialPortTest, OutputSuspendedByAnEarlierProgramIsResumed) {
  for (const bool set_before : {false, true}) {
    SCOPED_TRACE(set_before ? "line set by an earlier run" : "line as the pty came");
    testing::PtyPair line;
    PosixSerialPorts ports(driver_output_queue, milliseconds(500));
    if (set_before) ports.open(SerialLine{line.device(), 2400})->close();
    const int fd = ::open(line.device().c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::tcflow(fd, TCOOFF), 0);
    ::close(fd);
    std::unique_ptr<ByteSink> port = ports.open(SerialLine{line.device(), 2400});
    port->write("Door Now Loading!\r\n");
    port->close();
    EXPECT_EQ(line.read_all(), "Door Now Loading!\r\n");
  }
}

TEST(PosixSerialPortTest, LineThatTakesNothingFailsAtItsDeadline) {
  testing::PtyPair line;
  ASSERT_GT(line.fill_line(), 0U);
  // 240 bytes at 2400 bps need a second; the grace adds half of one.
  PosixSerialPorts ports(driver_output_queue, milliseconds(500));
  std::unique_ptr<ByteSink> port = ports.open(SerialLine{line.device(), 2400});
  port->write(std::string(240, 'b'));
  const milliseconds took = time_to_device_error([&] { port->close(); });
  EXPECT_GE(took, milliseconds(1400));
  EXPECT_LT(took, milliseconds(3000));
}

TEST(PosixSerialPortTest, OutputQueueThatNeverEmptiesFailsAtItsDeadline) {
  testing::PtyPair line;
  PosixSerialPorts ports([](int) { return 16; }, milliseconds(300));
  std::unique_ptr<ByteSink> port = ports.open(SerialLine{line.device(), 9600});
  port->write(std::string(96, 'b'));  // 100 ms at 9600 bps
  const milliseconds took = time_to_device_error([&] { port->close(); });
  EXPECT_GE(took, milliseconds(400));
  EXPECT_LT(took, milliseconds(2000));
  // What went out before the failure still reached the far end; the port was released.
  EXPECT_EQ(line.read_all(), std::string(96, 'b'));
}

}  // namespace
}  // namespace hopgate
