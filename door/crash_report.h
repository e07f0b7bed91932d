#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "door/exit_status.h"
#include "door/failure_line.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/error_lines.h"
#include "host/file_operations.h"
#include "host/host_names.h"
#include "host/io_failure.h"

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

// The lines of the crash screen: the heading, what became of HOPGAT.ERR, `cause`, and then
// `told`, the line that names the failure, when there is one. With `unwritten` empty the
// screen says that HOPGAT.ERR was made and asks for it to be read (nine lines and `told`);
// otherwise it says that HOPGAT.ERR could not be written and why (`unwritten`), and asks for
// nothing to be read.
std::vector<std::string> crash_screen_lines(std::string_view cause, std::string_view told = {},
                                            std::string_view unwritten = {});
// The lines of HOPGAT.ERR dated `time`: its fifteen lines around `cause`, and then `told` as a
// sixteenth line when there is one.
std::vector<std::string> crash_report_lines(std::string_view cause, const LocalTime& time,
                                            std::string_view told = {});

// How long the crash screen stays before the run ends, when someone can be watching it.
inline constexpr std::chrono::milliseconds kCrashPause{3000};

// What the crash report works through.
struct CrashPlatform {
  Screen& screen;
  FileOperations& files;  // HOPGAT.ERR, replaced whole
  Clock& clock;
  Timer& timer;        // the pause
  ErrorLines& errors;  // the lines about the failure and a report that could not be written
  HostNames& names;
};

// Clears the screen, writes HOPGAT.ERR in the current directory (with `told`, the line that
// names the failure, if any, as its last line), replacing any earlier report whole
// (open_replacement): the earlier report stays until the new one is complete. Then shows the
// crash screen (the heading blinking light green, the rest light green) as it came out, with
// `told` under the cause, writes `told` on standard error, where a door launcher that keeps
// only that finds it, and pauses for kCrashPause when the screen is a terminal (a file or a
// pipe has nobody to wait for). Gives the exit status: kCrashExitStatus, or
// kReportUnwrittenExitStatus when HOPGAT.ERR could not be written, which the screen and
// standard error then say. Never raises.
int show_crash_report(CrashPlatform& platform, std::string_view cause, std::string_view told = {});

// The door's one place for failures: armed as the first act of a run, it takes every failure
// that ends the run, tells it on standard error in one line (see failure_line.h) and turns it
// into the crash report.
class ErrorTrap {
 public:
  explicit ErrorTrap(CrashPlatform& platform) : platform_(platform) {}

  // A failure of the file and device layer in `step`: chooses the cause from its code and
  // runs the crash report. Gives the exit status of the run.
  int enter(const IoError& error, const DoorStep& step);
  // A failure without a failure code, described by `what`: the catch-all cause.
  int enter_without_code(std::string_view what, const DoorStep& step);

 private:
  CrashPlatform& platform_;
};

ErrorTrap arm_error_trap(CrashPlatform& platform);

}  // namespace hopgate
