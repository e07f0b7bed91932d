// The DOS serial ports in DOSBox, whose COM1 is a UART with nothing behind it (serial1=dummy,
// set for this test program) and whose other ports the BIOS does not list.
#include "host/dos/dos_serial_port.h"

#include <go32.h>
#include <gtest/gtest.h>
#include <pc.h>
#include <sys/farptr.h>

#include <memory>
#include <string>

#include "host/dos/dos_calls.h"
#include "host/io_failure.h"
#include "host/port_error.h"
#include "host/setup_probe.h"

namespace hopgate {
namespace {

constexpr unsigned kModemControl = 4;
constexpr unsigned kLineControl = 3;

PortError port_error_of(SerialPorts& ports, const SerialLine& line) {
  try {
    ports.open(line);
  } catch (const PortError& e) {
    return e;
  }
  ADD_FAILURE() << "no port failure for " << line.designation;
  return PortError(IoFailure::InternalError, "", PortFault::NoSuchDevice);
}

TEST(DosSerialPortTest, ThePortTheBiosListsIsSetTo8N1AndKeepsItsModemLines) {
  const unsigned base = dos::bios_com_base(1);
  ASSERT_NE(base, 0U) << "DOSBox's serial1 is off";
  // The board left DTR up and RTS down, and OUT2 on: they stay so through the run.
  outportb(static_cast<unsigned short>(base + kModemControl), 0x09);
  auto ports = make_host_serial_ports(HostMap{});
  auto sink = ports->open(SerialLine{"COM1", 19200});
  EXPECT_EQ(inportb(static_cast<unsigned short>(base + kLineControl)), 0x03);
  // The divisor for 19200 bit/s is 6.
  outportb(static_cast<unsigned short>(base + kLineControl), 0x83);
  const unsigned divisor = inportb(static_cast<unsigned short>(base)) |
                           (inportb(static_cast<unsigned short>(base + 1)) << 8);
  outportb(static_cast<unsigned short>(base + kLineControl), 0x03);
  EXPECT_EQ(divisor, 6U);
  sink->write("\x1a\xff\r\nHello");
  sink->close();
  EXPECT_EQ(inportb(static_cast<unsigned short>(base + kModemControl)) & 0x0b, 0x09);
}

TEST(DosSerialPortTest, APortTheBiosDoesNotListOrThatIsNoComPortIsNoSuchDevice) {
  auto ports = make_host_serial_ports(HostMap{});
  for (const char* name : {"COM2", "COM3", "COM4", "COM5", "COM0", "LPT1", "COM10"}) {
    const PortError error = port_error_of(*ports, SerialLine{name, 2400});
    EXPECT_EQ(error.failure(), IoFailure::DeviceUnavailable) << name;
    EXPECT_EQ(error.fault(), PortFault::NoSuchDevice) << name;
    EXPECT_EQ(error.subject(), name);
  }
}

TEST(DosSerialPortTest, APortThatIsNotThereIsToldWithoutAnOpenAndAListedOneIsNot) {
  auto ports = make_host_serial_ports(HostMap{});
  for (const char* name : {"COM2", "COM4", "LPT1", "COM10"}) {
    const std::unique_ptr<IoError> absent = ports->absent_port(SerialLine{name, 2400});
    ASSERT_NE(absent, nullptr) << name;
    EXPECT_EQ(absent->failure(), IoFailure::DeviceUnavailable) << name;
    EXPECT_EQ(absent->subject(), name);
    const auto* port_error = dynamic_cast<const PortError*>(absent.get());
    ASSERT_NE(port_error, nullptr) << name;
    EXPECT_EQ(port_error->fault(), PortFault::NoSuchDevice) << name;
  }
  EXPECT_EQ(ports->absent_port(SerialLine{"COM1", 2400}), nullptr) << "DOSBox's COM1 is there";
}

TEST(DosSerialPortTest, AnAddressWithoutAUartIsNoSuchDevice) {
  // COM3 listed at its usual base, where DOSBox has no UART: the address reads FFh.
  const unsigned short before = _farpeekw(_dos_ds, 0x404);
  _farpokew(_dos_ds, 0x404, 0x3e8);
  auto ports = make_host_serial_ports(HostMap{});
  const PortError error = port_error_of(*ports, SerialLine{"COM3", 2400});
  _farpokew(_dos_ds, 0x404, before);
  EXPECT_EQ(error.failure(), IoFailure::DeviceUnavailable);
  EXPECT_EQ(error.fault(), PortFault::NoSuchDevice);
}

TEST(DosSerialPortTest, ASpeedTheUartCannotRunAtIsRefused) {
  auto ports = make_host_serial_ports(HostMap{});
  for (long speed : {0L, 1234L, 230400L, -2400L}) {
    try {
      ports->open(SerialLine{"COM1", speed});
      ADD_FAILURE() << speed;
    } catch (const IoError& e) {
      EXPECT_EQ(e.failure(), IoFailure::IllegalFunctionCall) << speed;
    }
  }
  EXPECT_NE(ports->open(SerialLine{"COM1", 300}), nullptr);
  EXPECT_NE(ports->open(SerialLine{"COM1", 115200}), nullptr);
}

TEST(DosSerialPortTest, TheCheckLooksAtThePortWithoutChangingIt) {
  const unsigned base = dos::bios_com_base(1);
  ASSERT_NE(base, 0U);
  auto probe = make_host_setup_probe(HostMap{});
  const unsigned char line = inportb(static_cast<unsigned short>(base + kLineControl));
  EXPECT_NO_THROW(probe->check_port("COM1"));
  EXPECT_NO_THROW(probe->check_speed(38400, "COM1"));
  EXPECT_EQ(inportb(static_cast<unsigned short>(base + kLineControl)), line);
  EXPECT_THROW(probe->check_speed(1234, "COM1"), IoError);
  try {
    probe->check_port("COM2");
    ADD_FAILURE() << "COM2";
  } catch (const PortError& e) {
    EXPECT_EQ(e.fault(), PortFault::NoSuchDevice);
  }
}

}  // namespace
}  // namespace hopgate
