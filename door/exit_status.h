#pragma once

namespace hopgate {

// The exit statuses of hopgat, a contract with the door's batch file: it runs the door for
// kExitDone and kExitLogMissed.
inline constexpr int kExitDone = 0;   // normal end
inline constexpr int kExitCrash = 1;  // failed before DORINFO1.DEF was complete; HOPGAT.ERR written
inline constexpr int kExitReportUnwritten = 2;  // failed, and HOPGAT.ERR could not be written
inline constexpr int kExitLogMissed = 3;  // DORINFO1.DEF complete and current; no log entry made
inline constexpr int kExitUsage = 64;     // an option the program does not take

}  // namespace hopgate
