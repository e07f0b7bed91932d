/*
 * Checks how a settings text such as COM1:2400,N,8,1,RS,CD,DS,LF is split into a port designation
 * and a speed, which texts are refused and with which failure, and what a serial channel opened
 * from such a text sends. The ports are held in memory, so no device is needed.
 */
#include "common/port_settings.h"

#include <gtest/gtest.h>

#include "host/io_failure.h"
#include "common/seq_file.h"
#include "tests/support/memory_serial_ports.h"

namespace hopgate {
namespace {

TEST(PortSettingsTest, DesignationAndSpeedAreTakenFromTheText) {
  struct Case {
    const char* text;
    const char* designation;
    long speed;
  };
  const Case cases[] = {
      {"COM1:2400,N,8,1,RS,CD,DS,LF", "COM1", 2400},
      {"COM2:115200,N,8,1,RS,CD,DS,LF", "COM2", 115200},
      {"/dev/pts/7:9600,N,8,1,RS,CD,DS,LF", "/dev/pts/7", 9600},
  };
  for (const Case& c : cases) {
    const SerialLine line = parse_port_settings(c.text);
    EXPECT_EQ(line.designation, c.designation) << c.text;
    EXPECT_EQ(line.speed, c.speed) << c.text;
  }
}

TEST(PortSettingsTest, TextsThatNameNoPortOrNoLineFail) {
  struct Case {
    const char* text;
    IoFailure failure;
  };
  // A text with no port name before a colon fails as DeviceUnavailable: COM12400 is not split into
  // COM1 and 2400. Once a port is named, a missing, zero, malformed or too large speed, the
  // settings E,7,1 and absent settings fail as IllegalFunctionCall.
  const Case cases[] = {
      {"COM12400,N,8,1,RS,CD,DS,LF", IoFailure::DeviceUnavailable},  // no colon
      {"/dev/pts/72400,N,8,1,RS,CD,DS,LF", IoFailure::DeviceUnavailable},
      {":2400,N,8,1,RS,CD,DS,LF", IoFailure::DeviceUnavailable},
      {"", IoFailure::DeviceUnavailable},
      {"COM1:,N,8,1,RS,CD,DS,LF", IoFailure::IllegalFunctionCall},  // no speed
      {"COM1:0,N,8,1,RS,CD,DS,LF", IoFailure::IllegalFunctionCall},
      {"COM1:24OO,N,8,1,RS,CD,DS,LF", IoFailure::IllegalFunctionCall},
      {"COM1: 2400,N,8,1,RS,CD,DS,LF", IoFailure::IllegalFunctionCall},
      {"COM1:9999999999,N,8,1,RS,CD,DS,LF", IoFailure::IllegalFunctionCall},
      {"COM1:2400,E,7,1,RS,CD,DS,LF", IoFailure::IllegalFunctionCall},
      {"COM1:2400", IoFailure::IllegalFunctionCall},
  };
  for (const Case& c : cases) {
    try {
      parse_port_settings(c.text);
      ADD_FAILURE() << c.text << " was taken";
    } catch (const IoError& error) {
      EXPECT_EQ(error.failure(), c.failure) << c.text;
    }
  }
}

TEST(PortSettingsTest, SerialChannelPutsOneLfAfterEveryCr) {
  testing::MemorySerialPorts ports;
  SeqFile port = open_serial(ports, "COM1:2400,N,8,1,RS,CD,DS,LF");
  write_line(port, " ");
  write_line(port, "a\rb");
  close(port);
  ASSERT_EQ(ports.opened.size(), 1U);
  EXPECT_EQ(ports.opened[0].designation, "COM1");
  // The CR inside a\rb gets its LF just as the CR ending each line does, and no line end gets a
  // second LF.
  EXPECT_EQ(ports.sent, " \r\na\r\nb\r\n");
}

}  // namespace
}  // namespace hopgate
