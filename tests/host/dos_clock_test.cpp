// The DOS clock and the BIOS tick arithmetic that every bounded wait of the host uses.
#include "host/dos/dos_clock.h"

#include <gtest/gtest.h>

#include <ctime>

#include "host/dos/dos_calls.h"
#include "host/dos/port_driver.h"

namespace hopgate {
namespace {

using std::chrono::milliseconds;

TEST(DosClockTest, GivesTheDosDateAndTime) {
  DosClock clock;
  const std::time_t before = std::time(nullptr);
  const LocalTime now = clock.now();
  const std::time_t after = std::time(nullptr);
  std::tm t{};
  // The C library reads the same DOS clock: the two readings agree to within their gap.
  const std::tm* local = std::localtime(&before);
  ASSERT_NE(local, nullptr);
  t = *local;
  EXPECT_EQ(now.year, t.tm_year + 1900);
  EXPECT_EQ(now.month, t.tm_mon + 1);
  EXPECT_EQ(now.day, t.tm_mday);
  const long seconds = now.hour * 3600L + now.minute * 60L + now.second;
  const long expected = t.tm_hour * 3600L + t.tm_min * 60L + t.tm_sec;
  EXPECT_GE(seconds, expected);
  EXPECT_LE(seconds, expected + static_cast<long>(after - before) + 1);
}

TEST(DosClockTest, WaitsAreWholeTicksAndNeverShorter) {
  EXPECT_EQ(ticks_for(milliseconds(0)), 0U);
  EXPECT_EQ(ticks_for(milliseconds(1)), 1U);   // a part of a tick is a whole one
  EXPECT_EQ(ticks_for(milliseconds(55)), 2U);  // a tick is 54.9 ms
  EXPECT_EQ(ticks_for(milliseconds(1000)), 19U);
  EXPECT_EQ(ticks_for(milliseconds(30000)), 547U);
  EXPECT_EQ(ticks_for(milliseconds(-5)), 0U);
}

TEST(DosClockTest, TicksAreCountedAcrossMidnight) {
  constexpr std::uint32_t kDay = 0x1800b0;
  EXPECT_EQ(ticks_since(100, 150), 50U);
  EXPECT_EQ(ticks_since(kDay - 10, 5), 15U);
  EXPECT_FALSE(past_deadline(kDay - 10, kDay + 5));
  EXPECT_FALSE(past_deadline(3, kDay + 5));  // after midnight, before the deadline
  EXPECT_TRUE(past_deadline(6, kDay + 5));
  EXPECT_TRUE(past_deadline(200, 100));
  EXPECT_FALSE(past_deadline(100, 100));
}

TEST(DosClockTest, AWriteMayTakeItsBitsTimeAndThreeSecondsMore) {
  EXPECT_EQ(write_deadline(1000, 0, 2400), 1055U);
  // 240 bytes at 2400 bit/s: one second, 18.2 ticks, rounded up.
  EXPECT_EQ(write_deadline(1000, 240, 2400), 1000U + 19 + 55);
  EXPECT_EQ(write_deadline(1000, 1, 115200), 1000U + 1 + 55);
}

TEST(DosClockTest, ATimerWaitLastsAtLeastItsTicks) {
  DosTimer timer;
  const std::uint32_t start = dos::bios_ticks();
  timer.wait(milliseconds(200));
  EXPECT_GE(ticks_since(start, dos::bios_ticks()), ticks_for(milliseconds(200)));
}

}  // namespace
}  // namespace hopgate
