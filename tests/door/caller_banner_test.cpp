#include "door/caller_banner.h"

#include <gtest/gtest.h>

#include "host/io_failure.h"
#include "tests/support/fake_console.h"
#include "tests/support/memory_serial_ports.h"

namespace hopgate {
namespace {

class CallerBannerTest : public ::testing::Test {
 protected:
  CallerBannerTest() {
    setup.baud_rate = "9600";
    items.serial_device = "COM2:";
  }
  DoorSetup setup;
  PcbDatItems items;
  testing::RecordingScreen screen;
  testing::MemorySerialPorts ports;
};

TEST_F(CallerBannerTest, ScreenAndCallerEachGetTheirCopy) {
  send_caller_banner(screen, ports, setup, items);

  std::vector<std::string> expected_screen = {
      "<clear>", "<color 10>", "`Hopgate!'       Version 4.6 Beta 11/25/90 13:54:40"};
  for (int i = 0; i < 8; ++i) expected_screen.push_back("");
  expected_screen.push_back("<color 14>");
  expected_screen.push_back("Door Now Loading!");
  EXPECT_EQ(screen.events, expected_screen);

  ASSERT_EQ(ports.opened.size(), 1U);
  EXPECT_EQ(ports.opened[0].designation, "COM2");
  EXPECT_EQ(ports.opened[0].speed, 9600);
  EXPECT_EQ(ports.sent,
            "`Hopgate!'      Version 4.6 Beta 11/25/90 13:54:40\r\n"
            " \r\n \r\n \r\n \r\n \r\n \r\n"
            "Door Now Loading!\r\n");
  EXPECT_EQ(ports.log.front(), "open");
  EXPECT_EQ(ports.log.back(), "close");
}

TEST_F(CallerBannerTest, SettingsTextJoinsDesignationSpeedAndLineSettings) {
  EXPECT_EQ(port_settings_text(setup, items), "COM2:9600,N,8,1,RS,CD,DS,LF");
  items.serial_device = "COM2";  // no colon: nothing is added in between
  EXPECT_EQ(port_settings_text(setup, items), "COM29600,N,8,1,RS,CD,DS,LF");
}

TEST_F(CallerBannerTest, PortThatCannotBeOpenedStopsAfterTheScreensVersionLine) {
  ports.open_failure = IoFailure::DeviceIoError;
  try {
    send_caller_banner(screen, ports, setup, items);
    FAIL() << "banner sent without a port";
  } catch (const IoError& error) {
    EXPECT_EQ(error.failure(), IoFailure::DeviceIoError);
  }
  EXPECT_EQ(screen.events.back(), "`Hopgate!'       Version 4.6 Beta 11/25/90 13:54:40");
  EXPECT_EQ(ports.sent, "");
}

TEST_F(CallerBannerTest, PortSkippedWhereAskedShowsTheWholeBannerAndTellsTheFailure) {
  ports.open_failure = IoFailure::DeviceUnavailable;
  std::vector<std::string> told;
  send_caller_banner(screen, ports, setup, items,
                     [&](const IoError& error) { told.emplace_back(error.what()); });
  EXPECT_EQ(told, std::vector<std::string>{"Device unavailable (68): COM2"});
  ASSERT_EQ(screen.events.size(), 13U);
  EXPECT_EQ(screen.events[2], "`Hopgate!'       Version 4.6 Beta 11/25/90 13:54:40");
  EXPECT_EQ(screen.events[11], "<color 14>");
  EXPECT_EQ(screen.events.back(), "Door Now Loading!");
  EXPECT_EQ(ports.log, (std::vector<std::string>{"absent?", "open"}));
  EXPECT_EQ(ports.sent, "");
}

// A port the host knows is not there is told as open would raise it, and never opened; a
// run that cannot go on without the port does not ask, and its open tells.
TEST_F(CallerBannerTest, PortTheHostKnowsIsAbsentIsSkippedWithoutAnOpen) {
  ports.absent = IoFailure::DeviceUnavailable;
  std::vector<std::string> told;
  send_caller_banner(screen, ports, setup, items,
                     [&](const IoError& error) { told.emplace_back(error.what()); });
  EXPECT_EQ(told, std::vector<std::string>{"Device unavailable (68): COM2"});
  EXPECT_EQ(screen.events.size(), 13U);
  EXPECT_EQ(screen.events.back(), "Door Now Loading!");
  EXPECT_EQ(ports.log, std::vector<std::string>{"absent?"});

  testing::MemorySerialPorts remote;
  remote.absent = IoFailure::DeviceUnavailable;
  remote.open_failure = IoFailure::DeviceIoError;
  try {
    send_caller_banner(screen, remote, setup, items);
    FAIL() << "banner sent without a port";
  } catch (const IoError& error) {
    EXPECT_EQ(error.failure(), IoFailure::DeviceIoError);
  }
  EXPECT_EQ(remote.log, std::vector<std::string>{"open"});
}

}  // namespace
}  // namespace hopgate
