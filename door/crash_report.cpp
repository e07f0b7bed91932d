#include "door/crash_report.h"

#include <exception>

#include "common/clock_text.h"
#include "common/console.h"
#include "common/seq_file.h"
#include "host/io_failure.h"

namespace hopgate {
namespace {

constexpr int kHeadingColor = 26;  // light green, blinking
constexpr int kTextColor = 10;     // light green
constexpr std::size_t kHeadingLines = 3;

}  // namespace

std::string crash_cause(int failure_code) {
  switch (failure_code) {
    case static_cast<int>(IoFailure::FileNotFound):
      return "Configuration Error: File Not Found";
    case static_cast<int>(IoFailure::DeviceIoError):
      return "Configuration Error: Input/Output Error With COM Port";
    case static_cast<int>(IoFailure::BadRecordNumber):
      return "Configuration Error: Bad Record";
    case static_cast<int>(IoFailure::BadFileName):
      return "Configuration Error: Bad File Name";
    default:
      return std::string(kUnknownCause);
  }
}

std::vector<std::string> crash_screen_lines(std::string_view cause, std::string_view told,
                                            std::string_view unwritten) {
  const std::string stars(19, '*');
  std::vector<std::string> lines = {stars + "Attention SysOp!" + stars, "", "",
                                    "The `Hopgate' Program"};
  if (unwritten.empty()) {
    lines.insert(lines.end(), {"Has Crashed!  A File Named HOPGAT.ERR has been created!",
                               "Please be sure to READ this file!!!"});
  } else {
    // Nothing to announce and nothing to read: the screen is all the sysop gets.
    lines.insert(lines.end(),
                 {"Has Crashed!", std::string(kCrashReportName) +
                                      " could not be written: " + std::string(unwritten)});
  }
  lines.insert(lines.end(),
               {"", "HOPGAT Control Center Informs Us That It Is Because: ", std::string(cause)});
  if (!told.empty()) lines.emplace_back(told);
  return lines;
}

std::vector<std::string> crash_report_lines(std::string_view cause, const LocalTime& time,
                                            std::string_view told) {
  const std::string stars(56, '*');
  std::vector<std::string> lines = {
      stars,
      stars,
      "The Error Occured On The Following Date/Time:",
      "DATE: " + date_text(time) + "     TIME: " + time_text(time),
      " ",
      "Possible Cause Of Error:",
      std::string(cause),
      std::string(56, '-'),
      "Please check your CONFIGURATION *CAREFULLY*, and if it",
      "still does not function properly, contact Orlin,",
      "the Program Author, and he will assist in correcting",
      "the problem. His Telephone number is listed in the",
      "documentation that came with the program.",
      stars,
      stars,
  };
  // After the fifteen lines every reader of the report knows: the one that names what failed.
  if (!told.empty()) lines.emplace_back(told);
  return lines;
}

int show_crash_report(CrashPlatform& platform, std::string_view cause, std::string_view told) {
  Screen& screen = platform.screen;
  try {
    screen.clear_screen();
    // The report is written before the screen is shown, so that the screen says what became
    // of it; and it is dated at the failure, not after the pause.
    const LocalTime now = platform.clock.now();
    std::string unwritten;
    std::string unwritten_line;
    try {
      // Not flushed to the disk, as DORINFO1.DEF is not: the report is about this call, and
      // the sysop reads it on the screen and on standard error as well.
      SeqFile report = open_replacement(platform.files, kCrashReportName);
      for (const std::string& line : crash_report_lines(cause, now, told)) {
        write_line(report, line);
      }
      close(report);
    } catch (const IoError& error) {
      unwritten = error.what();
      unwritten_line = failure_line(error, crash_report_step(), platform.names);
    }
    const std::vector<std::string> lines = crash_screen_lines(cause, told, unwritten);
    screen.set_color(kHeadingColor);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i == kHeadingLines) screen.set_color(kTextColor);
      print_line(screen, lines[i]);
    }
    screen.flush();  // before the lines on standard error and the pause
    if (!told.empty()) platform.errors.write_line(told);
    if (!unwritten_line.empty()) platform.errors.write_line(unwritten_line);
    // A real wait, the same on every machine, and only for a sysop who can read the screen:
    // a batch log or a pipe has nobody to wait for.
    if (screen.is_terminal()) platform.timer.wait(kCrashPause);
    return unwritten.empty() ? kCrashExitStatus : kReportUnwrittenExitStatus;
  } catch (...) {
    // The report itself failed: it does not start again; the run ends.
    return kReportUnwrittenExitStatus;
  }
}

int ErrorTrap::enter(const IoError& error, const DoorStep& step) {
  std::string told;
  try {
    told = failure_line(error, step, platform_.names);
  } catch (...) {
    // Nothing may keep the crash report from being made: the failure is told without its
    // file's host path then.
    told = std::string("hopgat: ") + error.what();
  }
  return show_crash_report(platform_, crash_cause(failure_code(error.failure())), told);
}

int ErrorTrap::enter_without_code(std::string_view what, const DoorStep& step) {
  std::string told;
  try {
    told = failure_line(what, step);
  } catch (...) {
    told.clear();  // no memory even for the line: the crash report still comes
  }
  return show_crash_report(platform_, kUnknownCause, told);
}

ErrorTrap arm_error_trap(CrashPlatform& platform) { return ErrorTrap(platform); }

}  // namespace hopgate
