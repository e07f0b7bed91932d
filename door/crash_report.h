#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "door/exit_status.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/file_operations.h"

namespace hopgate {

inline constexpr const char* kCrashReportName = "HOPGAT.ERR";

// The exit status after a crash report, and after a crash report that could not be written.
inline constexpr int kCrashExitStatus = kExitCrash;
inline constexpr int kReportUnwrittenExitStatus = kExitReportUnwritten;

// The cause text for a failure code: File Not Found (53), Input/Output Error With COM Port
// (57), Bad Record (63) and Bad File Name (64), each as a configuration error; "Cause Of
// Error Unknown" for every other code.
std::string crash_cause(int failure_code);
// The cause of a failure that carries no failure code.
inline constexpr std::string_view kUnknownCause = "Cause Of Error Unknown";

// The nine lines of the crash screen, and the fifteen lines of HOPGAT.ERR dated `time`.
std::vector<std::string> crash_screen_lines(std::string_view cause);
std::vector<std::string> crash_report_lines(std::string_view cause, const LocalTime& time);

// The pause between the crash screen and the report: 195000 empty passes of a counting loop
// whose single-precision counter runs from 1 in steps of 1. Gives the passes made.
long crash_pause();

// Clears the screen and shows the crash screen (the heading blinking light green, the rest
// light green), pauses, then writes HOPGAT.ERR in the current directory, replacing any
// earlier report whole (open_replacement): the earlier report stays until the new one is
// complete. Gives the exit status: kCrashExitStatus, or kReportUnwrittenExitStatus
// when HOPGAT.ERR could not be written, which the screen then says. Never raises.
int show_crash_report(Screen& screen, FileOperations& files, Clock& clock, std::string_view cause);

// The door's one place for failures: armed as the first act of a run, it takes every failure
// that ends the run and turns it into the crash report.
class ErrorTrap {
 public:
  ErrorTrap(Screen& screen, FileOperations& files, Clock& clock)
      : screen_(screen), files_(files), clock_(clock) {}

  // A failure with its failure code: chooses the cause and runs the crash report. Gives the
  // exit status of the run.
  int enter(int failure_code);
  // A failure without a failure code: the catch-all cause.
  int enter_without_code();

 private:
  int report(std::string_view cause);

  Screen& screen_;
  FileOperations& files_;
  Clock& clock_;
};

ErrorTrap arm_error_trap(Screen& screen, FileOperations& files, Clock& clock);

}  // namespace hopgate
