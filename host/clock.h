#pragma once

#include <chrono>
#include <memory>

namespace hopgate {

// A moment of local time.
struct LocalTime {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
  int hour = 0;   // 0 to 23
  int minute = 0;
  int second = 0;
};

// The system clock.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime now() = 0;
};

// Waiting in real time.
class Timer {
 public:
  virtual ~Timer() = default;
  // Returns once `duration` of real time has passed, a signal that the program handles
  // notwithstanding. Never raises.
  virtual void wait(std::chrono::milliseconds duration) = 0;
};

}  // namespace hopgate

namespace hopgate {

// The system clock of this host, in local time.
std::unique_ptr<Clock> make_host_clock();
std::unique_ptr<Timer> make_host_timer();

}  // namespace hopgate
