#pragma once

#include <chrono>

namespace hopgate::testing {

// A test that needs many rounds (runs killed at random moments, a reader racing the writer)
// runs a fixed number of them, so that a slow or busy machine runs as many as a fast one; the
// rounds as a whole are held to this bound, generous for a loaded machine and within CTest's
// time-out for the Windows programs (300 s), so that rounds that hang fail with a count.
inline constexpr std::chrono::seconds kRoundsBound{240};

}  // namespace hopgate::testing
