#pragma once

#include <chrono>
#include <cstdint>

#include "host/clock.h"

namespace hopgate {

// The DOS date and time (int 21h 2Ah and 2Ch): local time as the board's clock keeps it.
class DosClock : public Clock {
 public:
  LocalTime now() override;
};

// Waits by the BIOS's tick count, giving the time slice away between looks.
class DosTimer : public Timer {
 public:
  void wait(std::chrono::milliseconds duration) override;
};

// How many BIOS ticks (18.2 a second) last at least `duration`.
std::uint32_t ticks_for(std::chrono::milliseconds duration);

// The ticks from `start` to `now`, across midnight, when the count starts again from 0.
std::uint32_t ticks_since(std::uint32_t start, std::uint32_t now);

}  // namespace hopgate
