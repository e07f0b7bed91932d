// The DOS clock, as the board's own clock shows it, and waits by the BIOS's ticks.
#include "host/dos/dos_clock.h"

#include <chrono>

#include "host/clock.h"
#include "host/dos/dos_calls.h"

namespace hopgate {

LocalTime DosClock::now() {
  // The date is read on both sides of the time: a run at midnight gets the date that goes
  // with the time it read.
  dos::Date date = dos::get_date();
  const dos::Time time = dos::get_time();
  const dos::Date after = dos::get_date();
  if (after.day != date.day && time.hour == 0) date = after;
  return LocalTime{date.year, date.month, date.day, time.hour, time.minute, time.second};
}

std::uint32_t ticks_for(std::chrono::milliseconds duration) {
  // 1193182 / 65536 ticks a second: 10000 ms is 182 ticks; a part of a tick is a whole one.
  const long long ms = duration.count() < 0 ? 0 : duration.count();
  return static_cast<std::uint32_t>((ms * 1193182LL + 65536LL * 1000 - 1) / (65536LL * 1000));
}

std::uint32_t ticks_since(std::uint32_t start, std::uint32_t now) {
  // The count goes back to 0 at midnight (1800B0h ticks a day).
  constexpr std::uint32_t kTicksPerDay = 0x1800b0;
  return now >= start ? now - start : now + kTicksPerDay - start;
}

void DosTimer::wait(std::chrono::milliseconds duration) {
  const std::uint32_t ticks = ticks_for(duration);
  const std::uint32_t start = dos::bios_ticks();
  while (ticks_since(start, dos::bios_ticks()) < ticks) dos::give_time_slice();
}

std::unique_ptr<Clock> make_host_clock() { return std::make_unique<DosClock>(); }

std::unique_ptr<Timer> make_host_timer() { return std::make_unique<DosTimer>(); }

}  // namespace hopgate
