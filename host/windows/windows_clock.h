#pragma once

#include "host/clock.h"

namespace hopgate {

// The system clock in local time.
class WindowsClock : public Clock {
 public:
  LocalTime now() override;
};

// Waiting in real time.
class WindowsTimer : public Timer {
 public:
  void wait(std::chrono::milliseconds duration) override;
};

}  // namespace hopgate
