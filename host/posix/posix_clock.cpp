#include "host/posix/posix_clock.h"

#include <cerrno>
#include <ctime>

namespace hopgate {

LocalTime PosixClock::now() {
  std::time_t seconds = std::time(nullptr);
  std::tm parts{};
  ::localtime_r(&seconds, &parts);
  return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                   parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

void PosixTimer::wait(std::chrono::milliseconds duration) {
  timespec until{};
  ::clock_gettime(CLOCK_MONOTONIC, &until);
  const long long total_ns = until.tv_nsec + duration.count() * 1000000LL;
  until.tv_sec += static_cast<std::time_t>(total_ns / 1000000000LL);
  until.tv_nsec = static_cast<long>(total_ns % 1000000000LL);
  // An absolute deadline: a signal that interrupts the sleep does not restart the whole wait.
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

}  // namespace hopgate
