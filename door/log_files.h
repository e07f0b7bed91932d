#pragma once

#include <chrono>

namespace hopgate {

// The working files of a logging run, always in the current directory: the log as it stood
// before the run, and the new entry alone.
inline constexpr const char* kLogKeepFileName = "hoplog.hol";
inline constexpr const char* kLogEntryFileName = "hoplog.WAI";
// The lock file beside the log, in the log's own directory: taken by every run that updates
// a log there, made once and never replaced or removed.
inline constexpr const char* kLogLockFileName = "hoplog.lck";

// How long a run waits for another node's update of the same log before it gives up on its
// entry: a node that hangs must not hold up every later caller.
inline constexpr std::chrono::milliseconds kLogLockWait{30000};

}  // namespace hopgate
