// The door's output through a FOSSIL driver: what is asked of the driver, in which order, and
// the bound on writes, against a driver and a clock that the test drives. (The real interrupt
// 14h calls are shown in DOSBox with the resident stand-in, tests/dos/dos_fossil_test.cpp.)
#include <gtest/gtest.h>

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

class FakeClock : public TickClock {
 public:
  explicit FakeClock(std::uint32_t start) : now(start) {}
  std::uint32_t ticks() override { return now; }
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
  std::optional<std::uint8_t> line_speed_code(int /*port*/) override { return running; }
  void purge_output(int port) override { calls.push_back("purge " + std::to_string(port)); }
  void deinitialise(int port) override { calls.push_back("deinit " + std::to_string(port)); }

  std::optional<int> highest = 0x1B;
  std::optional<std::uint8_t> running;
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

const std::string kBanner(89, 'b');

// The bound for `bytes` at `speed`, in ticks, as a write keeps it.
std::uint32_t bound_ticks(std::size_t bytes, long speed) {
  return ticks_for(kFossilWriteGraceMs) + ticks_for(bytes * 10000LL / speed) - 1;
}

TEST(DosFossilPortTest, NoDriverForThePortLeavesItAlone) {
  FakeClock clock(0);
  FakeFossil driver(clock);
  driver.highest = std::nullopt;
  EXPECT_EQ(open_fossil_port(SerialLine{"COM2", 2400}, 1, driver, clock), nullptr);
  EXPECT_EQ(driver.calls, (std::vector<std::string>{"init 1"}));
}

struct WriteCase {
  const char* what;
  int highest;           // the driver's highest function
  std::size_t per_tick;  // bytes it takes a tick
  bool by_blocks;
};

class DosFossilWriteTest : public ::testing::TestWithParam<WriteCase> {};

// Every byte in order, however few the driver takes at a time, and the port given back once,
// at the close, without anything dropped.
TEST_P(DosFossilWriteTest, EveryByteReachesTheDriverInOrder) {
  const WriteCase& c = GetParam();
  FakeClock clock(500);
  FakeFossil driver(clock);
  driver.highest = c.highest;
  driver.per_tick = c.per_tick;
  std::unique_ptr<ByteSink> port = open_fossil_port(SerialLine{"COM1", 2400}, 0, driver, clock);
  ASSERT_NE(port, nullptr);
  std::string sent;
  for (int i = 0; i < 300; ++i) {
    const std::string line = "line " + std::to_string(i) + "\r\n";
    port->write(line);
    sent += line;
  }
  port->close();
  EXPECT_EQ(driver.taken, sent);
  EXPECT_EQ(driver.calls.back(), "deinit 0");
  EXPECT_EQ(std::count(driver.calls.begin(), driver.calls.end(), "deinit 0"), 1);
  EXPECT_EQ(std::count(driver.calls.begin(), driver.calls.end(), "purge 0"), 0);
  EXPECT_EQ(driver.block_writes > 0, c.by_blocks);
  EXPECT_EQ(driver.single_writes > 0, !c.by_blocks);
  port.reset();
  EXPECT_EQ(std::count(driver.calls.begin(), driver.calls.end(), "deinit 0"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DosFossilWriteTest,
    ::testing::Values(WriteCase{"all at once", 0x1B, std::numeric_limits<std::size_t>::max(), true},
                      // 2400 bit/s is about 13 bytes a tick.
                      WriteCase{"at the line's pace", 0x1B, 13, true},
                      // Without function 19h, one byte at a time through 0Bh.
                      WriteCase{"driver without block writes", 0x18, 13, false}),
    testing::name_by(&WriteCase::what));

struct SpeedCase {
  const char* what;
  long speed;
  std::vector<std::string> calls;  // up to the first write
};

class DosFossilSpeedTest : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(DosFossilSpeedTest, SpeedIsSetOnlyWhereFunctionZeroHasIt) {
  const SpeedCase& c = GetParam();
  FakeClock clock(0);
  FakeFossil driver(clock);
  std::unique_ptr<ByteSink> port = open_fossil_port(SerialLine{"COM1", c.speed}, 0, driver, clock);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(driver.calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DosFossilSpeedTest,
    ::testing::Values(SpeedCase{"300", 300, {"init 0", "speed 0 67"}},
                      SpeedCase{"2400", 2400, {"init 0", "speed 0 163"}},
                      SpeedCase{"19200", 19200, {"init 0", "speed 0 3"}},
                      SpeedCase{"38400", 38400, {"init 0", "speed 0 35"}},
                      SpeedCase{"57600 is kept as the driver has it", 57600, {"init 0"}},
                      SpeedCase{"115200 is kept as the driver has it", 115200, {"init 0"}},
                      SpeedCase{"110 is kept as the driver has it", 110, {"init 0"}}),
    testing::name_by(&SpeedCase::what));

// A driver that takes nothing ends the write at its bound: not before, and within a tick of
// it; what it still holds is dropped and the port given back. The clock starts just before
// its count wraps, which the bound must ride over.
TEST(DosFossilPortTest, DriverThatTakesNothingFailsAtTheBound) {
  const std::uint32_t start = std::numeric_limits<std::uint32_t>::max() - 20;
  FakeClock clock(start);
  FakeFossil driver(clock);
  driver.per_tick = 0;
  std::unique_ptr<ByteSink> port = open_fossil_port(SerialLine{"COM1", 2400}, 0, driver, clock);
  ASSERT_NE(port, nullptr);
  port->write(kBanner);
  try {
    port->close();
    FAIL() << "the close took a driver that took nothing";
  } catch (const PortError& error) {
    EXPECT_EQ(error.fault(), PortFault::TakesNothing);
    EXPECT_EQ(error.failure(), IoFailure::DeviceIoError);
    EXPECT_EQ(error.subject(), "COM1");
  }
  const std::uint32_t waited = clock.now - start;
  EXPECT_GE(waited, bound_ticks(kBanner.size(), 2400));
  EXPECT_LE(waited, bound_ticks(kBanner.size(), 2400) + 1);
  EXPECT_EQ(driver.calls,
            (std::vector<std::string>{"init 0", "speed 0 163", "purge 0", "deinit 0"}));
  port.reset();
  EXPECT_EQ(std::count(driver.calls.begin(), driver.calls.end(), "deinit 0"), 1);
}

TEST(DosFossilPortTest, OutputThatNeverLeavesTheDriverFailsTheClose) {
  FakeClock clock(0);
  FakeFossil driver(clock);
  driver.drains = false;
  std::unique_ptr<ByteSink> port = open_fossil_port(SerialLine{"COM1", 2400}, 0, driver, clock);
  ASSERT_NE(port, nullptr);
  port->write(kBanner);
  try {
    port->close();
    FAIL() << "the close did not wait for the driver's output";
  } catch (const PortError& error) {
    EXPECT_EQ(error.fault(), PortFault::TakesNothing);
  }
  EXPECT_EQ(driver.taken, kBanner);
  EXPECT_GE(clock.now, bound_ticks(kBanner.size(), 2400));
  EXPECT_LE(clock.now, bound_ticks(kBanner.size(), 2400) + 1);
  EXPECT_EQ(driver.calls,
            (std::vector<std::string>{"init 0", "speed 0 163", "purge 0", "deinit 0"}));
}

// A driver kept at 2400 bit/s while HOPGAT.DAT says 19200: 2000 bytes take it some 150 ticks,
// twice the bound at 19200; the bound is the driver's speed's.
TEST(DosFossilPortTest, BoundIsReckonedAtTheSpeedTheDriverRuns) {
  FakeClock clock(0);
  FakeFossil driver(clock);
  driver.running = 0xA3;  // 2400 bit/s
  driver.per_tick = 13;
  const std::string bytes(2000, 'x');
  ASSERT_LT(bound_ticks(bytes.size(), 19200), bytes.size() / driver.per_tick);
  std::unique_ptr<ByteSink> port = open_fossil_port(SerialLine{"COM1", 19200}, 0, driver, clock);
  ASSERT_NE(port, nullptr);
  port->write(bytes);
  port->close();
  EXPECT_EQ(driver.taken, bytes);
}

TEST(DosFossilPortTest, PortDroppedWithoutACloseIsGivenBack) {
  FakeClock clock(0);
  FakeFossil driver(clock);
  std::unique_ptr<ByteSink> port = open_fossil_port(SerialLine{"COM1", 2400}, 0, driver, clock);
  ASSERT_NE(port, nullptr);
  port->write("never sent");
  port.reset();
  EXPECT_EQ(driver.taken, "");
  EXPECT_EQ(driver.calls,
            (std::vector<std::string>{"init 0", "speed 0 163", "purge 0", "deinit 0"}));
}

}  // namespace
}  // namespace hopgate
