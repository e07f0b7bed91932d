#include "door/setup_check.h"

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "common/console.h"
#include "host/io_failure.h"
#include "common/pcboard_dat.h"
#include "common/setup_files.h"
#include "common/visible_text.h"
#include "door/caller_record.h"
#include "door/crash_report.h"
#include "door/drop_file.h"
#include "door/failure_line.h"
#include "door/log_name_check.h"

namespace hopgate {
namespace {

class Checker {
 public:
  explicit Checker(CheckPlatform& platform) : platform_(platform) {}

  // Runs one check and shows its line; gives whether it was ok.
  bool check(const DoorStep& step, const std::function<void()>& body) {
    std::string line;
    bool ok = false;
    try {
      body();
      line = ok_line(step, platform_.names);
      ok = true;
    } catch (const IoError& error) {
      line = failure_line(error, step, platform_.names);
    } catch (const std::exception& error) {
      line = failure_line(error.what(), step);
    }
    show(line, ok);
    return ok;
  }

  void not_checked(const DoorStep& step, std::string_view reason) {
    show(not_checked_line(step, reason), false);
  }

  void show(const std::string& line, bool ok) {
    print_line(platform_.screen, line);
    all_ok_ = all_ok_ && ok;
  }

  bool all_ok() const { return all_ok_; }

 private:
  CheckPlatform& platform_;
  bool all_ok_ = true;
};

// Raises what the run's replacement of the door's own file `name` raises for what stands at
// that name: only nothing or a regular file (or a link to one) is replaced.
void check_replaceable(FileInspector& inspector, SetupProbe& probe, const char* name) {
  const FileKind kind = inspector.inspect(name).kind;
  if (kind != FileKind::Missing && kind != FileKind::Regular) {
    throw IoError(IoFailure::PathFileAccessError, name);
  }
  probe.check_directory_writable(name);
}

bool logging(const DoorSetup& setup) { return setup.log_answer == "Y" || setup.log_answer == "y"; }

}  // namespace

int check_setup(CheckPlatform& platform) {
  Checker checker(platform);
  FileReader& files = platform.files;
  SetupProbe& probe = platform.probe;

  std::optional<DoorSetup> setup;
  checker.check(door_setup_step(), [&] { setup = read_door_setup(files); });
  const DoorSetup given = setup.value_or(DoorSetup{});
  constexpr std::string_view kNoSetup = "HOPGAT.DAT could not be read";

  std::optional<PcbDatItems> items;
  if (setup) {
    checker.check(pcboard_dat_step(given),
                  [&] { items = read_pcboard_dat(files, given.pcboard_dat_path, kDoorLastItem); });
    checker.check(caller_record_step(given),
                  [&] { (void)read_caller_record(files, given.pcboard_sys_path); });
    checker.check(port_speed_step(given), [&] {
      const long speed = speed_from_text(given.baud_rate);
      if (speed == 0) throw IoError(IoFailure::IllegalFunctionCall, given.baud_rate);
      // The port the speed is for, when PCBOARD.DAT names one in a form a run can open.
      std::string designation;
      if (items) designation = caller_banner_step(given, *items).designation;
      if (designation_well_formed(designation)) {
        designation.pop_back();  // its colon
      } else {
        designation.clear();
      }
      probe.check_speed(speed, designation);
    });
  } else {
    checker.not_checked(pcboard_dat_step(given), kNoSetup);
    checker.not_checked(caller_record_step(given), kNoSetup);
    checker.not_checked(port_speed_step(given), kNoSetup);
  }

  DoorStep port = caller_banner_step(given, items.value_or(PcbDatItems{}));
  port.doing = "opening the serial port named in item 52 of PCBOARD.DAT";
  if (items) {
    checker.check(port, [&] {
      const std::string& designation = port.designation;
      if (!designation_well_formed(designation)) {
        // The failure a run meets with this designation: without its colon the settings
        // text names no port; with more after it the speed cannot be read.
        const std::size_t colon = designation.find(':');
        throw IoError(colon == std::string::npos || colon == 0 ? IoFailure::DeviceUnavailable
                                                               : IoFailure::IllegalFunctionCall,
                      designation);
      }
      probe.check_port(std::string_view(designation).substr(0, designation.size() - 1));
    });
  } else {
    checker.not_checked(port, setup ? "PCBOARD.DAT could not be read" : kNoSetup);
  }

  checker.check(board_identity_step(), [&] { (void)read_board_identity(files); });
  const DoorStep mark = save_mark_step();
  std::string mark_line;
  bool no_mark = false;
  try {
    const FileKind mark_kind = platform.inspector.inspect(kSaveMarkName).kind;
    if (mark_kind == FileKind::Missing) {
      no_mark = true;
      mark_line =
          "hopgat: ok: no " + std::string(kSaveMarkName) + " in the door directory, " + mark.doing;
    } else if (mark_kind == FileKind::Regular) {
      mark_line = file_state_line(mark,
                                  "is there: the last save did not end, and HOPGAT.DAT and "
                                  "BOARDID.CFG may not belong together (run hopinst and save "
                                  "again)",
                                  platform.names);
    } else {
      // No mark of ours, but what the next save meets under its name, and refuses.
      throw IoError(IoFailure::PathFileAccessError, kSaveMarkName);
    }
  } catch (const IoError& error) {
    mark_line = failure_line(error, mark, platform.names);
  }
  checker.show(mark_line, no_mark);
  checker.check(drop_file_step(),
                [&] { check_replaceable(platform.inspector, probe, kDropFileName); });

  const DoorStep log = usage_log_step(given);
  if (!setup) {
    checker.not_checked(log, kNoSetup);
  } else if (logging(given)) {
    checker.check(log, [&] {
      check_log_name(platform.inspector, given);
      probe.check_directory_writable(given.log_file_name);
    });
  } else {
    checker.show("hopgat: ok: log answer " + visible_text(given.log_answer) +
                     " on line 5 of HOPGAT.DAT, keeping no usage log",
                 true);
  }
  checker.check(crash_report_step(),
                [&] { check_replaceable(platform.inspector, probe, kCrashReportName); });
  return checker.all_ok() ? kCheckPassed : kCheckFailed;
}

}  // namespace hopgate
