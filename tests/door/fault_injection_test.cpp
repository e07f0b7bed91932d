// The door run, in-process on the real file system and a real serial line, with one fault of
// the file and device layer at every point of the run in turn.
#include "tests/support/fault_injection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>

#include "door/crash_report.h"
#include "door/drop_file.h"
#include "door/run_door.h"
#include "door/usage_log.h"
#include "host/posix/posix_error.h"
#include "host/posix/posix_file_facts.h"
#include "host/posix/posix_file_lock.h"
#include "host/posix/posix_file_system.h"
#include "host/posix/posix_host_names.h"
#include "host/posix/posix_serial_port.h"
#include "tests/support/fake_console.h"
#include "tests/support/fake_reporting.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/pty.h"
#include "tests/support/recording_error_lines.h"
#include "tests/support/sample_board.h"
#include "tests/support/temp_dir.h"

namespace hopgate {
namespace {

namespace fs = std::filesystem;
using testing::FaultKind;
using testing::FaultOperation;

const std::string kStars(36, '*');
// The entry of a run at the fixed clock's moment for the sample board's caller.
const std::string kEntry = kStars + "\r\nProgram Used:\r\nTime: 09:05:03\r\nDate: 03-07-2024\r\n" +
                           "Used By: JOHN smith\r\n" + kStars + "\r\n";

// An old log with bytes a log may hold: NUL, the end-of-file mark, a lone CR, no line end at
// the end.
// An entry of an earlier run.
const std::string kEarlierEntry = kStars + "\r\nProgram Used:\r\nTime: 23:59:59\r\n" +
                                  "Date: 03-06-2024\r\nUsed By: ANN lee\r\n" + kStars + "\r\n";

std::string odd_old_log() {
  std::string bytes = kEarlierEntry + "old\0entry\x1A\rhalf";
  bytes.push_back('\0');
  for (int i = 128; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  return bytes + "no line end";
}

const std::string kEarlierDropFile = "AN EARLIER BOARD\r\nSYSOP\r\nNAME\r\nCOM2\r\n";

struct Scenario {
  std::string name;
  std::string log_answer = "N";
  std::string log_file_name = "HOPGAT.LOG";  // as HOPGAT.DAT names it
  std::string log_path = "HOPGAT.LOG";       // where that is, in the door directory
  std::optional<std::string> old_log;
  std::optional<std::string> old_drop_file;
  bool board_id_missing = false;  // the run fails at BOARDID.CFG of its own
  // Working files that an earlier run left when it was cut off after joining the log: the
  // keep file then holds the log as it was before that run's entry.
  bool earlier_working_files = false;
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

// The old log without its first entry: the log as it stood one run earlier.
std::string log_before_last_entry(const std::string& log) {
  return log.substr(kEarlierEntry.size());
}

std::vector<Scenario> scenarios() {
  std::vector<Scenario> all(6);
  all[0].name = "NotLogging";
  all[1].name = "LoggingOnOldLog";
  all[1].log_answer = "Y";
  all[1].old_log = odd_old_log();
  all[2].name = "LoggingFirstUse";
  all[2].log_answer = "y";
  all[3].name = "EarlierDropFileLogInSubdirectory";
  all[3].log_answer = "Y";
  all[3].log_file_name = "LOGS\\DOOR.LOG";
  all[3].log_path = "LOGS/DOOR.LOG";
  all[3].old_log = odd_old_log();
  all[3].old_drop_file = kEarlierDropFile;
  all[4].name = "FailingRunEarlierDropFile";
  all[4].log_answer = "Y";
  all[4].old_log = odd_old_log();
  all[4].old_drop_file = kEarlierDropFile;
  all[4].board_id_missing = true;
  all[5].name = "LoggingAfterCutOffRun";
  all[5].log_answer = "Y";
  all[5].old_log = odd_old_log();
  all[5].earlier_working_files = true;
  return all;
}

struct Fault {
  FaultKind kind;
  std::size_t nth;
  int errno_value;
};

struct RunResult {
  int status = -1;
  testing::RecordingScreen screen;
  testing::RecordingErrorLines errors;
  testing::FaultPoint faults;
};

// One door directory prepared for a scenario, with its own serial line.
class DoorDirectory {
 public:
  explicit DoorDirectory(const Scenario& scenario) {
    testing::SampleBoard board;
    board.pcboard_dat.serial_device(line_.device() + ":");
    board.log_answer = scenario.log_answer;
    board.log_file_name = scenario.log_file_name;
    testing::write_sample_board(dir_.path(), board);
    fs::create_directories(dir_ / "LOGS");
    if (scenario.board_id_missing) fs::remove(dir_ / "BOARDID.CFG");
    if (scenario.old_log) dir_.write(scenario.log_path, *scenario.old_log);
    if (scenario.old_drop_file) dir_.write(kDropFileName, *scenario.old_drop_file);
    if (scenario.earlier_working_files) {
      dir_.write(kLogKeepFileName, log_before_last_entry(*scenario.old_log));
      dir_.write(kLogEntryFileName, kEntry);
    }
  }

  void run(RunResult& result, std::optional<Fault> fault) {
    if (fault) result.faults.arm(fault->kind, fault->nth, fault->errno_value);
    PosixFileSystem host_files;
    PosixSerialPorts host_serial;
    testing::FaultyFiles files(host_files, host_files, result.faults);
    testing::FaultySerialPorts serial(host_serial, result.faults);
    testing::FixedClock clock;
    PosixFileInspector inspector;
    PosixFileLocks locks;
    testing::RecordingTimer timer;
    PosixHostNames names;
    const HostMapReading no_map;
    DoorPlatform platform{files, result.screen, clock, serial, files, inspector,
                          locks, result.errors, timer, names,  no_map};
    testing::CurrentDirectory here(dir_.path());
    result.status = run_door(platform);
  }

  std::optional<std::string> file(const std::string& name) const {
    if (!dir_.exists(name)) return std::nullopt;
    return dir_.read(name);
  }
  // Files that the replacement of a file left beside it, anywhere in the directory.
  std::vector<std::string> temporary_files() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
      if (entry.path().filename().string().find(".hopgate-") != std::string::npos) {
        found.push_back(entry.path().string());
      }
    }
    return found;
  }

 private:
  testing::TempDir dir_;
  testing::PtyPair line_;
};

// The cause that the crash report gives for an errno: on the serial port EIO is the port's
// input/output error; every other fault here has no cause text of its own.
std::string expected_cause(int errno_value, bool serial_port) {
  if (serial_port && errno_value == EIO) {
    return "Configuration Error: Input/Output Error With COM Port";
  }
  return "Cause Of Error Unknown";
}

bool is_serial(const FaultOperation& operation) { return operation.what.rfind("serial", 0) == 0; }

std::string describe(const testing::FaultPoint& faults) {
  std::ostringstream text;
  for (const FaultOperation& operation : faults.operations()) {
    text << "  " << testing::fault_kind_name(operation.kind) << " " << operation.what << " "
         << operation.subject << (operation.command ? " (command)" : "") << "\n";
  }
  return text.str();
}

// The whole-line prefixes of `text`, from the empty one to the whole text.
std::vector<std::string> line_prefixes(const std::string& text) {
  std::vector<std::string> prefixes{""};
  for (std::size_t end = text.find("\r\n"); end != std::string::npos;
       end = text.find("\r\n", end + 2)) {
    prefixes.push_back(text.substr(0, end + 2));
  }
  return prefixes;
}

template <typename T>
bool one_of(const T& value, const std::vector<T>& allowed) {
  return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

class FaultInjectionTest : public ::testing::TestWithParam<Scenario> {
 protected:
  void SetUp() override {
    DoorDirectory clean_dir(GetParam());
    clean_dir.run(clean, std::nullopt);
    new_drop_file = clean_dir.file(kDropFileName).value_or("");
    if (GetParam().board_id_missing) {
      ASSERT_EQ(clean.status, kCrashExitStatus);
    } else {
      ASSERT_EQ(clean.status, 0);
      ASSERT_EQ(line_prefixes(new_drop_file).size(), 13U) << new_drop_file;
      ASSERT_EQ(new_drop_file.substr(new_drop_file.size() - 2), "\r\n");
    }
  }

  // How the run must end when `hit` failed. A fault inside a copy or del is told and costs the
  // log its entry (status 3), and so does a look at the log that cannot tell it is missing
  // on first use, as the join is then not risked; another look at whether a working file or
  // the log is there does not stop the run. A fault on the crash report's own file ends it
  // with the status that says so. The entry file's faults come after DORINFO1.DEF is
  // complete: the crash report, and status 3. Any other fault ends the run in the crash
  // report.
  struct Expected {
    int status;
    bool crash_report;
  };
  Expected expected(const std::optional<FaultOperation>& hit) const {
    const Scenario& scenario = GetParam();
    if (!hit) return {clean.status, scenario.board_id_missing};
    if (hit->subject == kCrashReportName) return {kReportUnwrittenExitStatus, false};
    // The entry file is made by a replacement of its own, outside any command.
    if (hit->subject == kLogEntryFileName && hit->what != "open_read") {
      return {kExitLogMissed, true};
    }
    if (hit->command && hit->subject != kDropFileName) return {kExitLogMissed, false};
    if (hit->what == "open_read" && hit->subject == scenario.log_file_name) {
      return {scenario.old_log ? clean.status : kExitLogMissed, false};
    }
    if (hit->what == "open_read" &&
        (hit->subject == kLogKeepFileName || hit->subject == kLogEntryFileName)) {
      return {clean.status, false};
    }
    return {kCrashExitStatus, true};
  }

  void check_run(const Fault& fault) {
    const Scenario& scenario = GetParam();
    DoorDirectory dir(scenario);
    RunResult result;
    dir.run(result, fault);
    const std::optional<FaultOperation>& hit = result.faults.hit();
    SCOPED_TRACE(std::string("fault: ") + testing::fault_kind_name(fault.kind) + " #" +
                 std::to_string(fault.nth) + " errno " + std::to_string(fault.errno_value) +
                 (hit ? " on " + hit->what + " " + hit->subject : " not reached") +
                 "\noperations:\n" + describe(result.faults));
    ASSERT_TRUE(hit.has_value()) << "every point counted in the clean run is reached";

    const Expected expect = expected(hit);
    const int status = expect.status;
    EXPECT_EQ(result.status, status);

    // The crash report: the cause of the fault on the screen and in HOPGAT.ERR.
    const std::optional<std::string> report = dir.file(kCrashReportName);
    if (expect.crash_report) {
      const std::string cause = expected_cause(fault.errno_value, is_serial(*hit));
      // The fifteen lines, then the line about the failure that standard error got first.
      const std::string told = result.errors.lines.empty() ? "<none>" : result.errors.lines[0];
      std::string want;
      for (const std::string& line : crash_report_lines(cause, testing::FixedClock().now(), told)) {
        want += line + "\r\n";
      }
      EXPECT_EQ(report.value_or("<none>"), want);
      const std::vector<std::string> lines = result.screen.lines();
      EXPECT_TRUE(one_of(cause, lines)) << "the crash screen names the cause";
      EXPECT_TRUE(one_of(told, lines)) << "the crash screen names the failure";
    } else if (status == kReportUnwrittenExitStatus) {
      const std::vector<std::string> lines = result.screen.lines();
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.starts_with("HOPGAT.ERR could not be written: ");
      })) << "the screen says that the report could not be written";
      EXPECT_FALSE(
          one_of(std::string("Has Crashed!  A File Named HOPGAT.ERR has been created!"), lines));
      EXPECT_FALSE(report.has_value()) << "no part of a report: " << *report;
    } else {
      EXPECT_FALSE(report.has_value()) << *report;
    }

    // Standard error names a fault that reached the crash report: its code and the file or
    // port it hit.
    if (report || status == kReportUnwrittenExitStatus) {
      const IoFailure failure = failure_from_errno(
          fault.errno_value, is_serial(*hit) ? ErrnoContext::SerialPort : ErrnoContext::File);
      const std::string told = "hopgat: " + std::string(failure_name(failure)) + " (" +
                               std::to_string(failure_code(failure)) + "): " + hit->subject;
      const std::vector<std::string>& lines = result.errors.lines;
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.starts_with(told);
      })) << told;
    }

    // DORINFO1.DEF: the earlier one, untouched by a fault on its own replacement, or the
    // whole new one.
    const std::optional<std::string> drop_file = dir.file(kDropFileName);
    if (status == 0 || status == kExitLogMissed) {
      EXPECT_EQ(drop_file.value_or("<none>"), new_drop_file);
    } else if (hit->subject == kDropFileName) {
      EXPECT_EQ(drop_file, scenario.old_drop_file);
    } else if (drop_file != scenario.old_drop_file) {
      EXPECT_EQ(drop_file.value_or("<none>"), new_drop_file);
    }

    // The log: the old one, or the old one under the new entry; never shorter, never lost.
    const std::optional<std::string> log = dir.file(scenario.log_path);
    if (scenario.log_answer == "N") {
      EXPECT_FALSE(log.has_value());
    } else if (!scenario.old_log) {
      EXPECT_TRUE(!log || *log == kEntry) << *log;
    } else {
      ASSERT_TRUE(log.has_value()) << "the log is lost";
      EXPECT_TRUE(*log == *scenario.old_log || *log == kEntry + *scenario.old_log) << *log;
    }

    // Nothing left of a replacement; the working files only when their del failed or the run
    // ended in the crash report.
    EXPECT_EQ(dir.temporary_files(), std::vector<std::string>{});
    if (result.status == 0) {
      const bool keep_del_failed = hit->what == "remove" && hit->subject == "hoplog.hol";
      const bool entry_del_failed = hit->what == "remove" && hit->subject == "hoplog.wai";
      EXPECT_TRUE(!dir.file(kLogKeepFileName) || keep_del_failed);
      EXPECT_TRUE(!dir.file(kLogEntryFileName) || entry_del_failed);
    }

    // The next run, without a fault, puts its entry at the head of whatever the log holds.
    if (scenario.log_answer != "N" && !scenario.board_id_missing) {
      RunResult next;
      dir.run(next, std::nullopt);
      EXPECT_EQ(next.status, 0);
      EXPECT_EQ(dir.file(scenario.log_path).value_or("<none>"), kEntry + log.value_or(""));
      EXPECT_FALSE(dir.file(kLogKeepFileName).has_value());
      EXPECT_FALSE(dir.file(kLogEntryFileName).has_value());
      EXPECT_EQ(dir.file(kDropFileName).value_or("<none>"), new_drop_file);
    }
  }

  RunResult clean;
  std::string new_drop_file;
};

TEST_P(FaultInjectionTest, EveryFaultAtEveryPointEndsSoundly) {
  std::size_t runs = 0;
  for (FaultKind kind : testing::kFaultKinds) {
    for (std::size_t nth = 1; nth <= clean.faults.count(kind); ++nth) {
      for (int errno_value : {ENOSPC, EIO, EACCES}) {
        check_run({kind, nth, errno_value});
        ++runs;
        if (HasFatalFailure()) return;
      }
    }
  }
  EXPECT_GT(runs, 0U);
  RecordProperty("fault_runs", static_cast<int>(runs));
  std::cout << GetParam().name << ": " << runs << " faulted runs over "
            << clean.faults.operations().size() << " operations\n";
}

TEST_P(FaultInjectionTest, CleanRunCountsEveryKindItUses) {
  // What the clean run does, so that the matrix above covers each kind the scenario has.
  const Scenario& scenario = GetParam();
  EXPECT_GE(clean.faults.count(FaultKind::Open), 4U) << describe(clean.faults);
  EXPECT_GE(clean.faults.count(FaultKind::Write), 1U);
  EXPECT_GE(clean.faults.count(FaultKind::Close), 1U);
  const bool logs = scenario.log_answer != "N" && !scenario.board_id_missing;
  // The drop file, or the crash report of a run that fails before it, is put in place by a
  // rename; the log by more.
  std::vector<std::string> renamed;
  for (const FaultOperation& operation : clean.faults.operations()) {
    if (operation.kind == FaultKind::Rename) renamed.push_back(operation.subject);
  }
  ASSERT_FALSE(renamed.empty()) << describe(clean.faults);
  EXPECT_EQ(renamed.front(), scenario.board_id_missing ? kCrashReportName : kDropFileName);
  EXPECT_EQ(renamed.size() > 1, logs) << describe(clean.faults);
  const std::size_t earlier_working_files_del = scenario.earlier_working_files ? 2 : 0;
  EXPECT_EQ(clean.faults.count(FaultKind::Remove), logs ? 2 + earlier_working_files_del : 0U);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FaultInjectionTest, ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& param_info) {
                           return param_info.param.name;
                         });

}  // namespace
}  // namespace hopgate
