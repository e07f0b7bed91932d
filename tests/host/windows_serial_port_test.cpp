// The Windows serial host's own rules. A real port under Wine is tried by the end-to-end tests,
// with a pseudo-terminal behind Wine's COM port.
#include "host/windows/windows_serial_port.h"

#include <gtest/gtest.h>

#include "host/io_failure.h"
#include "host/port_error.h"

namespace hopgate {
namespace {

TEST(WindowsSerialPortTest, DesignationsNameTheirDevice) {
  EXPECT_EQ(serial_device_path("COM1"), "\\\\.\\COM1");
  EXPECT_EQ(serial_device_path("com2"), "\\\\.\\COM2");
  EXPECT_EQ(serial_device_path("COM10"), "\\\\.\\COM10");  // past COM9 only \\.\ reaches it
  EXPECT_EQ(serial_device_path("COM255"), "\\\\.\\COM255");
  EXPECT_EQ(serial_device_path("\\\\.\\CNCA0"), "\\\\.\\CNCA0");
  for (const char* none : {"COM0", "COM256", "COM", "COMX", "LPT1", "", "\\\\.\\", "/dev/ttyS0",
                           "COM1 ", "C:\\COM1"}) {
    EXPECT_EQ(serial_device_path(none), std::nullopt) << none;
  }
}

TEST(WindowsSerialPortTest, WriteDeadlineIsTheTimeTheBytesNeedAndThreeSeconds) {
  // Ten bits a byte: 2400 bps carries a byte in 4.2 ms, rounded up to 5.
  EXPECT_EQ(write_deadline(2400).per_byte_ms, 5U);
  EXPECT_EQ(write_deadline(300).per_byte_ms, 34U);
  EXPECT_EQ(write_deadline(10000).per_byte_ms, 1U);
  EXPECT_EQ(write_deadline(115200).per_byte_ms, 1U);
  EXPECT_EQ(write_deadline(2400).constant_ms, 3000U);
}

TEST(WindowsSerialPortTest, PortThatCannotBeHadFailsWithItsCode) {
  WindowsSerialPorts ports;
  struct Case {
    const char* designation;
    long speed;
    IoFailure failure;
    std::optional<PortFault> fault;
  };
  const Case cases[] = {
      {"LPT1", 2400, IoFailure::DeviceUnavailable, std::nullopt},
      // No such port on this machine.
      {"COM200", 2400, IoFailure::DeviceUnavailable, PortFault::NoSuchDevice},
      {"\\\\.\\NoSuchDevice", 2400, IoFailure::DeviceUnavailable, PortFault::NoSuchDevice},
      // A device that is no serial port.
      {"\\\\.\\NUL", 2400, IoFailure::DeviceUnavailable, PortFault::NotATerminal},
      {"COM1", 0, IoFailure::IllegalFunctionCall, std::nullopt},
  };
  for (const Case& c : cases) {
    try {
      ports.open(SerialLine{c.designation, c.speed});
      ADD_FAILURE() << c.designation << " opened";
    } catch (const IoError& e) {
      EXPECT_EQ(e.failure(), c.failure) << c.designation << ": " << e.what();
      EXPECT_EQ(e.subject(), c.designation);
      EXPECT_EQ(port_fault_of(e), c.fault) << c.designation << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace hopgate
