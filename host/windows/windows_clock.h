#pragma once

#include "host/clock.h"

namespace hopgate {

// The system clock in local time.
class WindowsClock : public Clock {
 public:
  LocalTime now() override;
};

}  // namespace hopgate
