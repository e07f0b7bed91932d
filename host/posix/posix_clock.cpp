#include "host/posix/posix_clock.h"

#include <ctime>

namespace hopgate {

LocalTime PosixClock::now() {
  std::time_t seconds = std::time(nullptr);
  std::tm parts{};
  ::localtime_r(&seconds, &parts);
  return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                   parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

}  // namespace hopgate
