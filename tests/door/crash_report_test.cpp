#include "door/crash_report.h"

#include <gtest/gtest.h>

#include "host/io_failure.h"
#include "tests/support/fake_console.h"
#include "tests/support/fake_reporting.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/memory_file_operations.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/recording_error_lines.h"

namespace hopgate {
namespace {

// The moment of the failures below.
testing::FixedClock failure_clock() { return testing::FixedClock({1990, 11, 5, 7, 4, 9}); }

// The crash report's platform on recording fakes.
struct CrashFakes {
  testing::RecordingScreen screen;
  testing::MemoryFileSystem files;
  testing::MemoryFileOperations operations{files};
  testing::FixedClock clock = failure_clock();
  testing::RecordingTimer timer;
  testing::RecordingErrorLines errors;
  testing::TableHostNames names;
  CrashPlatform platform{screen, operations, clock, timer, errors, names};
};

TEST(CrashReportTest, CauseTable) {
  struct Case {
    IoFailure failure;
    const char* cause;
  };
  const Case cases[] = {
      {IoFailure::FileNotFound, "Configuration Error: File Not Found"},
      {IoFailure::DeviceIoError, "Configuration Error: Input/Output Error With COM Port"},
      {IoFailure::BadRecordNumber, "Configuration Error: Bad Record"},
      {IoFailure::BadFileName, "Configuration Error: Bad File Name"},
      {IoFailure::InputPastEnd, "Cause Of Error Unknown"},
      {IoFailure::DeviceUnavailable, "Cause Of Error Unknown"},
      {IoFailure::IllegalFunctionCall, "Cause Of Error Unknown"},
      {IoFailure::InternalError, "Cause Of Error Unknown"},
  };
  for (const Case& c : cases) EXPECT_EQ(crash_cause(failure_code(c.failure)), c.cause);
  EXPECT_EQ(crash_cause(0), "Cause Of Error Unknown");
}

TEST(CrashReportTest, PausesOnlyWhenTheScreenIsATerminal) {
  for (bool terminal : {true, false}) {
    CrashFakes fakes;
    fakes.screen.terminal = terminal;
    EXPECT_EQ(show_crash_report(fakes.platform, "Cause Of Error Unknown"), 1);
    const std::vector<std::chrono::milliseconds> want =
        terminal ? std::vector{std::chrono::milliseconds(3000)}
                 : std::vector<std::chrono::milliseconds>{};
    EXPECT_EQ(fakes.timer.waits, want) << "terminal " << terminal;
  }
}

TEST(CrashReportTest, ScreenInItsColoursAndTheReportFileBothNameTheFailure) {
  CrashFakes fakes;
  testing::RecordingScreen& screen = fakes.screen;
  testing::MemoryFileSystem& files = fakes.files;
  files.files["HOPGAT.ERR"] = std::string(2000, 'x') + "\r\n";  // an earlier, longer report
  const std::string told =
      "hopgat: Bad record number (63): /etc/hopgate/hopgate.map, reading the host map";
  EXPECT_EQ(show_crash_report(fakes.platform, "Configuration Error: Bad Record", told), 1);

  const std::vector<std::string> expected_screen = {
      "<clear>",
      "<color 26>",
      "*******************Attention SysOp!*******************",
      "",
      "",
      "<color 10>",
      "The `Hopgate' Program",
      "Has Crashed!  A File Named HOPGAT.ERR has been created!",
      "Please be sure to READ this file!!!",
      "",
      "HOPGAT Control Center Informs Us That It Is Because: ",
      "Configuration Error: Bad Record",
      told,
  };
  EXPECT_EQ(screen.events, expected_screen);
  EXPECT_EQ(fakes.errors.lines, std::vector<std::string>{told});
  const std::string stars(56, '*');
  EXPECT_EQ(files.files["HOPGAT.ERR"],
            stars + "\r\n" + stars +
                "\r\n"
                "The Error Occured On The Following Date/Time:\r\n"
                "DATE: 11-05-1990     TIME: 07:04:09\r\n"
                " \r\n"
                "Possible Cause Of Error:\r\n"
                "Configuration Error: Bad Record\r\n" +
                std::string(56, '-') +
                "\r\n"
                "Please check your CONFIGURATION *CAREFULLY*, and if it\r\n"
                "still does not function properly, contact Orlin,\r\n"
                "the Program Author, and he will assist in correcting\r\n"
                "the problem. His Telephone number is listed in the\r\n"
                "documentation that came with the program.\r\n" +
                stars + "\r\n" + stars + "\r\n" + told + "\r\n");
}

TEST(CrashReportTest, ReportThatCannotBeWrittenIsNotAnnouncedAndEndsTheRun) {
  for (bool fail_on_open : {true, false}) {
    CrashFakes fakes;
    testing::RecordingScreen& screen = fakes.screen;
    fakes.names.files["HOPGAT.ERR"] = "/door/HOPGAT.ERR";
    fakes.files.files["HOPGAT.ERR"] = "an earlier report\r\n";
    if (fail_on_open) {
      fakes.operations.fail_replace("HOPGAT.ERR", IoFailure::PermissionDenied);
    } else {
      fakes.operations.fail_writing_after(100, IoFailure::DiskFull);
    }
    const std::string told = "hopgat: Input past end (62): PCBOARD.SYS, reading PCBOARD.SYS";
    EXPECT_EQ(show_crash_report(fakes.platform, "Cause Of Error Unknown", told), 2);
    EXPECT_EQ(fakes.files.files["HOPGAT.ERR"], "an earlier report\r\n");
    const std::string code = fail_on_open ? "Permission denied (70)" : "Disk full (61)";
    const std::vector<std::string> expected_screen = {
        "<clear>",
        "<color 26>",
        "*******************Attention SysOp!*******************",
        "",
        "",
        "<color 10>",
        "The `Hopgate' Program",
        "Has Crashed!",
        "HOPGAT.ERR could not be written: " + code + ": HOPGAT.ERR",
        "",
        "HOPGAT Control Center Informs Us That It Is Because: ",
        "Cause Of Error Unknown",
        told,
    };
    EXPECT_EQ(screen.events, expected_screen);
    EXPECT_EQ(fakes.errors.lines,
              (std::vector<std::string>{told, "hopgat: " + code +
                                                  ": HOPGAT.ERR (/door/HOPGAT.ERR), writing the "
                                                  "crash report in the door directory"}));
  }
}

TEST(CrashReportTest, TrapTellsTheFailureUnderTheCauseInTheReportAndOnStandardError) {
  CrashFakes fakes;
  ErrorTrap trap = arm_error_trap(fakes.platform);
  DoorSetup setup;
  setup.pcboard_dat_path = "C:\\PCB\\PCB|DAT";
  const std::vector<std::string> told = {
      "hopgat: Bad file name (64): C:\\PCB\\PCB|DAT, reading PCBOARD.DAT named on line 2 of "
      "HOPGAT.DAT",
      "hopgat: std::bad_alloc, writing the drop file in the door directory"};
  const auto screen_ends_with = [&](const std::string& cause, const std::string& line) {
    const std::vector<std::string>& events = fakes.screen.events;
    ASSERT_GE(events.size(), 2U);
    EXPECT_EQ(events[events.size() - 2], cause);
    EXPECT_EQ(events.back(), line);
    EXPECT_TRUE(fakes.files.files["HOPGAT.ERR"].ends_with("*\r\n" + line + "\r\n"))
        << fakes.files.files["HOPGAT.ERR"];
  };
  EXPECT_EQ(
      trap.enter(IoError(IoFailure::BadFileName, setup.pcboard_dat_path), pcboard_dat_step(setup)),
      1);
  screen_ends_with("Configuration Error: Bad File Name", told[0]);
  EXPECT_EQ(trap.enter_without_code("std::bad_alloc", drop_file_step()), 1);
  screen_ends_with("Cause Of Error Unknown", told[1]);
  EXPECT_EQ(fakes.errors.lines, told);
}

}  // namespace
}  // namespace hopgate
