/*
 * Formats the fields of a LocalTime as zero-padded numbers, so month 3, day 7, year 2024 gives
 * 03-07-2024.
 */
#include "common/clock_text.h"

#include <cstdio>

namespace hopgate {

std::string date_text(const LocalTime& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", time.month, time.day, time.year);
  return text;
}

std::string time_text(const LocalTime& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.hour, time.minute, time.second);
  return text;
}

}  // namespace hopgate
