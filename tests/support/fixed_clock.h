#pragma once

#include "host/clock.h"

namespace hopgate::testing {

// A clock that always tells the same moment, so that a run's log entry and crash report are
// known in advance. Counts how often it was read.
class FixedClock : public Clock {
 public:
  explicit FixedClock(LocalTime moment = {2024, 3, 7, 9, 5, 3}) : moment_(moment) {}
  LocalTime now() override {
    ++readings;
    return moment_;
  }
  int readings = 0;

 private:
  LocalTime moment_;
};

}  // namespace hopgate::testing
