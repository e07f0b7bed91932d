#include "host/posix/posix_clock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "tests/support/run_program.h"

namespace hopgate {
namespace {

// The date and time down to the minute as the system's `date` gives them under the current
// environment's time zone.
LocalTime system_date() {
  const testing::ProgramResult date =
      testing::run_program("/bin/date", "/", {}, {"+%Y %m %d %H %M"});
  LocalTime t;
  EXPECT_EQ(std::sscanf(date.out.c_str(), "%d %d %d %d %d", &t.year, &t.month, &t.day, &t.hour,
                        &t.minute),
            5)
      << date.out;
  return t;
}

bool same_minute(const LocalTime& a, const LocalTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute;
}

// Local time 14 hours ahead of UTC, so that its hour never matches UTC's and its date is a day
// ahead for most of the day.
TEST(PosixClockTest, GivesTheLocalDateAndTimeTheSystemShows) {
  if (!std::filesystem::exists("/usr/share/zoneinfo/Pacific/Kiritimati")) {
    GTEST_SKIP() << "no time-zone data (/usr/share/zoneinfo; Debian's tzdata)";
  }
  const char* old_tz = std::getenv("TZ");
  const std::string saved = old_tz != nullptr ? old_tz : "";
  ::setenv("TZ", "Pacific/Kiritimati", 1);
  ::tzset();
  PosixClock clock;
  LocalTime before, now, after;
  for (int attempt = 0; attempt < 3; ++attempt) {  // again if a minute turned meanwhile
    before = system_date();
    now = clock.now();
    after = system_date();
    if (same_minute(before, after)) break;
  }
  if (old_tz != nullptr) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
  ASSERT_TRUE(same_minute(before, after));
  EXPECT_EQ(now.year, before.year);
  EXPECT_EQ(now.month, before.month);
  EXPECT_EQ(now.day, before.day);
  EXPECT_EQ(now.hour, before.hour);
  EXPECT_EQ(now.minute, before.minute);
  EXPECT_GE(now.second, 0);
  EXPECT_LE(now.second, 60);
}

}  // namespace
}  // namespace hopgate
