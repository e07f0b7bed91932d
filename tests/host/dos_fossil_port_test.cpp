// The door's output through a FOSSIL driver: what is asked of the driver, in which order, and
// the wait for it, against a driver and a clock that the test drives. (The real interrupt 14h
// calls are shown in DOSBox with the resident stand-in, tests/dos/dos_fossil_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "host/dos/fossil_port.h"
#include "host/port_error.h"
#include "tests/support/test_name.h"

namespace hopgate {
namespace {

constexpr std::uint32_t kTicksPerDay = 0x1800B0;

// The BIOS's count: `now` ticks since some midnight, back to 0 at each midnight; a pause
// lasts a tick.
class FakeClock : public TickClock {
 public:
  explicit FakeClock(std::uint32_t start) : now(start) {}
  std::uint32_t ticks() override { return now % kTicksPerDay; }
  void pause() override { ++now; }
  std::uint32_t now;
};

// A driver that takes at most `per_tick` bytes in each tick of the clock, and records every
// call that changes the port.
class FakeFossil : public FossilDriver {
 public:
  explicit FakeFossil(FakeClock& clock) : clock_(clock) {}

  std::optional<int> initialise(int port) override {
    calls.push_back("init " + std::to_string(port));
    return highest;
  }
  void set_speed(int port, std::uint8_t code) override {
    calls.push_back("speed " + std::to_string(port) + " " + std::to_string(code));
  }
  std::size_t write_block(int /*port*/, std::string_view bytes) override {
    ++block_writes;
    const std::size_t count = std::min(bytes.size(), room());
    take(bytes.substr(0, count));
    return count;
  }
  bool transmit_no_wait(int /*port*/, char byte) override {
    ++single_writes;
    if (room() == 0) return false;
    take(std::string_view(&byte, 1));
    return true;
  }
  bool output_empty(int /*port*/) override { return drains; }
  void purge_output(int port) override { calls.push_back("purge " + std::to_string(port)); }
  void deinitialise(int port) override { calls.push_back("deinit " + std::to_string(port)); }

  std::optional<int> highest = 0x1B;
  std::size_t per_tick = std::numeric_limits<std::size_t>::max();
  bool drains = true;
  std::vector<std::string> calls;
  std::string taken;
  int block_writes = 0;
  int single_writes = 0;

 private:
  std::size_t room() {
    if (clock_.now != tick_) {
      tick_ = clock_.now;
      this_tick_ = 0;
    }
    return per_tick - this_tick_;
  }
  void take(std::string_view bytes) {
    taken += bytes;
    this_tick_ += bytes.size();
  }

  FakeClock& clock_;
  std::uint32_t tick_ = 0;
  std::size_t this_tick_ = 0;
};

PortRequest com(int number, long speed) {
  return PortRequest{"COM" + std::to_string(number), number, speed};
}

TEST(DosFossilPortTest, PortIsServedWhereTheDriverAnswersAndLeftAsItWas) {
  FakeClock clock(0);
  FakeFossil driver(clock);
  const std::unique_ptr<PortDriverKind> kind = make_fossil_driver_kind(driver, clock);
  EXPECT_TRUE(kind->serves(com(2, 2400)));
  EXPECT_EQ(driver.calls, (std::vector<std::string>{"init 1", "deinit 1"}));
  driver.calls.clear();
  driver.highest = std::nullopt;
  EXPECT_FALSE(kind->serves(com(1, 2400)));
  EXPECT_EQ(driver.calls, (std::vector<std::string>{"init 0"}));
}

struct WriteCase {
  const char* what;
  int highest;           // the driver's highest function
  std::size_t per_tick;  // bytes it takes a tick
  bool by_blocks;
};

class DosFossilWriteTest : public ::testing::TestWithParam<WriteCase> {};

// Every byte in order, however few the driver takes at a time, and the port given back once,
// when it is let go, without anything dropped.
TEST_P(DosFossilWriteTest, EveryByteReachesTheDriverInOrder) {
  const WriteCase& c = GetParam();
  FakeClock clock(500);
  FakeFossil driver(clock);
  driver.highest = c.highest;
  driver.per_tick = c.per_tick;
  std::unique_ptr<PortDriver> port = make_fossil_driver_kind(driver, clock)->open(com(1, 2400));
  std::string sent;
  for (int i = 0; i < 300; ++i) {
    const std::string line = "line " + std::to_string(i) + "\r\n";
    port->write(line, write_deadline(clock.now, line.size(), 2400));
    sent += line;
  }
  port->drain(write_deadline(clock.now, 16, 2400));
  port.reset();
  EXPECT_EQ(driver.taken, sent);
  EXPECT_EQ(driver.calls, (std::vector<std::string>{"init 0", "speed 0 163", "deinit 0"}));
  EXPECT_EQ(driver.block_writes > 0, c.by_blocks);
  EXPECT_EQ(driver.single_writes > 0, !c.by_blocks);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DosFossilWriteTest,
    ::testing::Values(WriteCase{"all at once", 0x1B, std::numeric_limits<std::size_t>::max(), true},
                      // 2400 bit/s is about 13 bytes a tick.
                      WriteCase{"at the line's pace", 0x1B, 13, true},
                      WriteCase{"a byte a tick", 0x1B, 1, true},
                      // Without function 19h, one byte at a time through 0Bh.
                      WriteCase{"driver without block writes", 0x18, 13, false}),
    testing::name_by(&WriteCase::what));

struct SpeedCase {
  const char* what;
  long speed;
  std::vector<std::string> calls;  // as the port is opened
};

class DosFossilSpeedTest : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(DosFossilSpeedTest, SpeedIsSetOnlyWhereFunctionZeroHasIt) {
  const SpeedCase& c = GetParam();
  FakeClock clock(0);
  FakeFossil driver(clock);
  const std::unique_ptr<PortDriverKind> kind = make_fossil_driver_kind(driver, clock);
  EXPECT_NO_THROW(kind->check_speed(com(1, c.speed)));
  const std::unique_ptr<PortDriver> port = kind->open(com(1, c.speed));
  EXPECT_EQ(driver.calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DosFossilSpeedTest,
    ::testing::Values(SpeedCase{"300", 300, {"init 0", "speed 0 67"}},
                      SpeedCase{"2400", 2400, {"init 0", "speed 0 163"}},
                      SpeedCase{"9600", 9600, {"init 0", "speed 0 227"}},
                      SpeedCase{"19200", 19200, {"init 0", "speed 0 3"}},
                      SpeedCase{"38400", 38400, {"init 0", "speed 0 35"}},
                      SpeedCase{"57600 is kept as the driver has it", 57600, {"init 0"}},
                      SpeedCase{"115200 is kept as the driver has it", 115200, {"init 0"}},
                      SpeedCase{"110 is kept as the driver has it", 110, {"init 0"}}),
    testing::name_by(&SpeedCase::what));

// A driver that takes nothing ends the write at its deadline, not before and within a tick
// of it; what it still holds is dropped when the port is let go, and DTR is left up. The clock
// starts just before midnight, when the BIOS's count starts again from 0.
TEST(DosFossilPortTest, DriverThatTakesNothingFailsAtTheDeadline) {
  FakeClock clock(kTicksPerDay - 20);
  FakeFossil driver(clock);
  driver.per_tick = 0;
  std::unique_ptr<PortDriver> port = make_fossil_driver_kind(driver, clock)->open(com(1, 2400));
  const std::string banner(89, 'b');
  const std::uint32_t deadline = write_deadline(clock.now, banner.size(), 2400);
  std::uint32_t failed_at = 0;
  try {
    port->write(banner, deadline);
    FAIL() << "the write took a driver that took nothing";
  } catch (const PortError& error) {
    failed_at = clock.ticks();
    EXPECT_EQ(error.fault(), PortFault::TakesNothing);
    EXPECT_EQ(error.failure(), IoFailure::DeviceIoError);
    EXPECT_EQ(error.subject(), "COM1");
  }
  // The count went past midnight on the way: the failure came when the deadline's tick had
  // passed, counted on from the day before.
  EXPECT_LT(failed_at, kTicksPerDay);
  EXPECT_EQ(failed_at + kTicksPerDay, deadline + 1);
  port.reset();
  EXPECT_EQ(driver.calls,
            (std::vector<std::string>{"init 0", "speed 0 163", "purge 0", "deinit 0"}));
}

TEST(DosFossilPortTest, OutputThatNeverLeavesTheDriverFailsTheDrain) {
  FakeClock clock(1000);
  FakeFossil driver(clock);
  driver.drains = false;
  std::unique_ptr<PortDriver> port = make_fossil_driver_kind(driver, clock)->open(com(1, 2400));
  port->write("bytes", write_deadline(clock.now, 5, 2400));
  const std::uint32_t deadline = write_deadline(clock.now, 16, 2400);
  try {
    port->drain(deadline);
    FAIL() << "the drain did not wait for the driver's output";
  } catch (const PortError& error) {
    EXPECT_EQ(error.fault(), PortFault::TakesNothing);
  }
  EXPECT_EQ(clock.now, deadline + 1);
  port.reset();
  EXPECT_EQ(driver.calls,
            (std::vector<std::string>{"init 0", "speed 0 163", "purge 0", "deinit 0"}));
}

TEST(DosFossilPortTest, PortThatStoppedAnsweringCannotBeOpened) {
  FakeClock clock(0);
  FakeFossil driver(clock);
  const std::unique_ptr<PortDriverKind> kind = make_fossil_driver_kind(driver, clock);
  driver.highest = std::nullopt;
  try {
    (void)kind->open(com(3, 2400));
    FAIL() << "a port the driver does not serve was opened";
  } catch (const PortError& error) {
    EXPECT_EQ(error.failure(), IoFailure::DeviceUnavailable);
    EXPECT_EQ(error.subject(), "COM3");
  }
  EXPECT_EQ(driver.calls, (std::vector<std::string>{"init 2"}));
}

}  // namespace
}  // namespace hopgate
