#pragma once

namespace hopgate {

// The working files of a logging run, always in the current directory: the log as it stood
// before the run, and the new entry alone.
inline constexpr const char* kLogKeepFileName = "hoplog.hol";
inline constexpr const char* kLogEntryFileName = "hoplog.WAI";
// The lock file beside the log, in the log's own directory: taken by every run that updates
// a log there, made once and never replaced or removed.
inline constexpr const char* kLogLockFileName = "hoplog.lck";

}  // namespace hopgate
