#include "door/setup_check.h"

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "common/console.h"
#include "common/pcboard_dat.h"
#include "common/setup_files.h"
#include "common/visible_text.h"
#include "door/caller_record.h"
#include "door/crash_report.h"
#include "door/drop_file.h"
#include "door/failure_line.h"
#include "door/log_name_check.h"
#include "host/io_failure.h"
#include "host/port_error.h"

namespace hopgate {
namespace {

class Checker {
 public:
  explicit Checker(CheckPlatform& platform) : platform_(platform) {}

  // How a failure of the file and device layer is told, when not as a run tells it: the line,
  // and whether the check still passes (a failure that a run goes past).
  using Telling = std::function<std::pair<std::string, bool>(const IoError&)>;

  // Runs one check and shows its line; gives whether it was ok.
  bool check(const DoorStep& step, const std::function<void()>& body, const Telling& tell = {}) {
    std::string line;
    bool ok = false;
    try {
      body();
      line = ok_line(step, platform_.names);
      ok = true;
    } catch (const IoError& error) {
      if (tell) {
        std::tie(line, ok) = tell(error);
      } else {
        line = failure_line(error, step, platform_.names);
      }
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

constexpr std::string_view kNotePrefix = "hopgat: note: ";
constexpr std::string_view kFailurePrefix = "hopgat: ";

// A log answer that is neither yes nor no as the run reads it: "yes", "J", "1" keep no log.
bool plain_log_answer(std::string_view answer) {
  return answer == "Y" || answer == "y" || answer == "N" || answer == "n";
}

// Whether BOARDID.CFG's port line is a COM port, as a door reads line 4 of DORINFO1.DEF:
// COM and a number from 1 to 999, in either case.
bool names_com_port(std::string_view port) {
  if (port.size() < 4 || port.size() > 6) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    if ((port[i] | 0x20) != "com"[i]) return false;
  }
  bool nonzero = false;
  for (char c : port.substr(3)) {
    if (c < '0' || c > '9') return false;
    nonzero = nonzero || c != '0';
  }
  return nonzero;
}

// The port is opened and closed again, where a run greets the caller on it.
DoorStep port_open_step(const DoorSetup& setup, const PcbDatItems& items) {
  DoorStep step = caller_banner_step(setup, items);
  step.doing = "opening the serial port named in item 52 of PCBOARD.DAT";
  return step;
}

// A note for a path of the setup that ends in a blank, which a pasted answer brings along: the
// run keeps it as part of the name, as it keeps every value as read. (Blanks before a value
// are not read as part of it.)
void note_end_blank(Checker& checker, std::string_view name, std::string_view where) {
  if (name.empty() || name.back() != ' ') return;
  checker.show(std::string(kNotePrefix) + shown_value(name) + " " + std::string(where) +
                   " ends in a blank, which the run keeps as part of the name",
               true);
}

// How a failure to open or set the port is told: as a run meets it. For a local caller's
// record a run goes on without the port, so the line is a note and the check passes. A link
// that leads nowhere is most often a telnet bridge's between calls.
Checker::Telling port_telling(const DoorStep& step, const std::optional<CallerRecord>& record,
                              HostNames& names) {
  return [&step, &record, &names](const IoError& error) {
    std::string line = failure_line(error, step, names);
    if (port_fault_of(error) == PortFault::DanglingLink) {
      line += "; a telnet bridge makes its link only during a call";
    }
    if (!record || !is_local_caller(*record)) return std::pair(line, false);
    return std::pair(std::string(kNotePrefix) + "a local caller, so a run skips the port: " +
                         line.substr(kFailurePrefix.size()),
                     true);
  };
}

// The map's line: the one read, or that there is none. Gives whether the map could be read.
bool check_host_map(Checker& checker, const HostMapReading& reading) {
  if (reading.file.empty()) return true;  // a host that takes no map: there is nothing to say
  const DoorStep step = host_map_step(reading);
  if (reading.failure) {
    return checker.check(step, [&] { std::rethrow_exception(reading.failure); });
  }
  if (reading.found()) return checker.check(step, [] {});
  checker.show("hopgat: ok: no host map (" + shown_value(reading.file) +
                   " is not there), COMn: and drive letters by this host's own rules",
               true);
  return true;
}

}  // namespace

int check_setup(CheckPlatform& platform) {
  Checker checker(platform);
  FileReader& files = platform.files;
  SetupProbe& probe = platform.probe;

  if (!check_host_map(checker, platform.host_map)) {
    // Every name of the setup would be found through a map that is not there.
    constexpr std::string_view kNoMap = "the host map could not be read";
    const DoorSetup none;
    for (const DoorStep& step :
         {door_setup_step(), pcboard_dat_step(none), caller_record_step(none),
          port_speed_step(none), port_open_step(none, PcbDatItems{}), board_identity_step(),
          save_mark_step(), drop_file_step(), usage_log_step(none), crash_report_step()}) {
      checker.not_checked(step, kNoMap);
    }
    return kCheckFailed;
  }

  std::optional<DoorSetup> setup;
  checker.check(door_setup_step(), [&] { setup = read_door_setup(files); });
  const DoorSetup given = setup.value_or(DoorSetup{});
  constexpr std::string_view kNoSetup = "HOPGAT.DAT could not be read";

  std::optional<PcbDatItems> items;
  std::optional<CallerRecord> record;
  if (setup) {
    checker.check(pcboard_dat_step(given),
                  [&] { items = read_pcboard_dat(files, given.pcboard_dat_path, kDoorLastItem); });
    note_end_blank(checker, given.pcboard_dat_path, "on line 2 of HOPGAT.DAT");
    checker.check(caller_record_step(given),
                  [&] { record = read_caller_record(files, given.pcboard_sys_path); });
    note_end_blank(checker, given.pcboard_sys_path, "on line 1 of HOPGAT.DAT");
    const DoorStep speed_step = port_speed_step(given);
    checker.check(
        speed_step,
        [&] {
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
        },
        port_telling(speed_step, record, platform.names));
  } else {
    checker.not_checked(pcboard_dat_step(given), kNoSetup);
    checker.not_checked(caller_record_step(given), kNoSetup);
    checker.not_checked(port_speed_step(given), kNoSetup);
  }

  const DoorStep port = port_open_step(given, items.value_or(PcbDatItems{}));
  if (items) {
    // Where a host reaches ports in more than one way, which one this port has.
    std::string route;
    const bool port_ok = checker.check(
        port,
        [&] {
          const std::string& designation = port.designation;
          if (!designation_well_formed(designation)) {
            // The failure a run meets with this designation: without its colon the settings
            // text names no port; with more after it the speed cannot be read.
            const std::size_t colon = designation.find(':');
            throw IoError(colon == std::string::npos || colon == 0 ? IoFailure::DeviceUnavailable
                                                                   : IoFailure::IllegalFunctionCall,
                          designation);
          }
          const std::string_view name =
              std::string_view(designation).substr(0, designation.size() - 1);
          probe.check_port(name);
          route = probe.port_route(name);
        },
        port_telling(port, record, platform.names));
    if (port_ok && !route.empty()) {
      checker.show("hopgat: ok: " + visible_text(port.designation) + " " + route, true);
    }
  } else {
    checker.not_checked(port, setup ? "PCBOARD.DAT could not be read" : kNoSetup);
  }

  std::optional<BoardIdentity> board;
  checker.check(board_identity_step(), [&] { board = read_board_identity(files); });
  if (board && !names_com_port(board->com_port)) {
    checker.show(std::string(kNotePrefix) + "port " + shown_value(board->com_port) +
                     " on line 4 of BOARDID.CFG names no COM port; it is line 4 of DORINFO1.DEF, "
                     "where a door reads the caller's port (COM1, COM2, ...)",
                 true);
  }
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
    const bool log_ok = checker.check(log, [&] {
      check_log_name(platform.inspector, given);
      probe.check_directory_writable(given.log_file_name);
    });
    if (log_ok && !probe.locks_keep_nodes_apart(given.log_file_name)) {
      checker.show(std::string(kNotePrefix) + "usage log " + visible_text(given.log_file_name) +
                       " on line 4 of HOPGAT.DAT: this system has no file locks (no SHARE), so "
                       "several nodes must not share this log",
                   true);
    }
  } else {
    checker.show("hopgat: ok: log answer " + shown_value(given.log_answer) +
                     " on line 5 of HOPGAT.DAT, keeping no usage log",
                 true);
    if (!plain_log_answer(given.log_answer)) {
      checker.show(std::string(kNotePrefix) + "log answer " + shown_value(given.log_answer) +
                       " on line 5 of HOPGAT.DAT keeps no usage log: only Y or y keeps one",
                   true);
    }
  }
  checker.check(crash_report_step(),
                [&] { check_replaceable(platform.inspector, probe, kCrashReportName); });
  return checker.all_ok() ? kCheckPassed : kCheckFailed;
}

}  // namespace hopgate
