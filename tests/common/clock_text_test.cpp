// The date and time as the crash report and the usage log write them.
#include "common/clock_text.h"

#include <gtest/gtest.h>

#include <climits>

namespace hopgate {
namespace {

TEST(ClockTextTest, DateIsMonthDayYearInFixedWidths) {
  EXPECT_EQ(date_text(LocalTime{2027, 1, 2, 0, 0, 0}), "01-02-2027");
  EXPECT_EQ(date_text(LocalTime{1990, 11, 25, 0, 0, 0}), "11-25-1990");
  EXPECT_EQ(date_text(LocalTime{980, 12, 31, 0, 0, 0}), "12-31-0980");
  // A value wider than its field is written whole, as printf's %02d does.
  EXPECT_EQ(date_text(LocalTime{12345, 100, 7, 0, 0, 0}), "100-07-12345");
  EXPECT_EQ(date_text(LocalTime{-5, -1, 0, 0, 0, 0}), "-1-00--005");
}

TEST(ClockTextTest, TimeIsTwentyFourHourClockInTwoDigitFields) {
  EXPECT_EQ(time_text(LocalTime{2027, 1, 2, 0, 0, 0}), "00:00:00");
  EXPECT_EQ(time_text(LocalTime{2027, 1, 2, 13, 54, 40}), "13:54:40");
  EXPECT_EQ(time_text(LocalTime{2027, 1, 2, 23, 5, 9}), "23:05:09");
  // The most negative value is written whole, its magnitude being wider than an int.
  EXPECT_EQ(time_text(LocalTime{2027, 1, 2, INT_MIN, 7, 60}), "-2147483648:07:60");
}

}  // namespace
}  // namespace hopgate
