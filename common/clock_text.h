#pragma once

#include <string>

#include "host/clock.h"

namespace hopgate {

// The date as mm-dd-yyyy.
std::string date_text(const LocalTime& time);
// The time of day as hh:mm:ss, 24-hour clock.
std::string time_text(const LocalTime& time);

inline std::string date_text(Clock& clock) { return date_text(clock.now()); }
inline std::string time_text(Clock& clock) { return time_text(clock.now()); }

}  // namespace hopgate
