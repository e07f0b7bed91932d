#pragma once

#include "host/clock.h"

namespace hopgate {

// The system clock in local time.
class PosixClock : public Clock {
 public:
  LocalTime now() override;
};

// Waits on the monotonic clock, so that a change of the system time neither shortens nor
// lengthens the wait.
class PosixTimer : public Timer {
 public:
  void wait(std::chrono::milliseconds duration) override;
};

}  // namespace hopgate
