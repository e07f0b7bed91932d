#include "door/run_door.h"

#include <exception>
#include <string>

#include "common/pcboard_dat.h"
#include "common/setup_files.h"
#include "door/caller_banner.h"
#include "door/caller_record.h"
#include "door/command_interpreter.h"
#include "door/crash_report.h"
#include "door/drop_file.h"
#include "door/exit_status.h"
#include "door/failure_line.h"
#include "door/log_messages.h"
#include "door/usage_log.h"
#include "host/io_failure.h"

namespace hopgate {
namespace {

// Runs the steps in their order. `step` always tells the one under way, for the line about a
// failure in it; `drop_file_done` is set once DORINFO1.DEF is complete.
int run_steps(DoorPlatform& platform, DoorStep& step, bool& drop_file_done) {
  step = host_map_step(platform.host_map);
  if (platform.host_map.failure) std::rethrow_exception(platform.host_map.failure);
  step = door_setup_step();
  const DoorSetup setup = read_door_setup(platform.files);
  step = pcboard_dat_step(setup);
  const PcbDatItems items = read_pcboard_dat(platform.files, setup.pcboard_dat_path, kDoorLastItem);
  step = caller_record_step(setup);
  const CallerRecord record = read_caller_record(platform.files, setup.pcboard_sys_path);
  const CallerIdentity caller = derive_caller_identity(record);
  step = caller_banner_step(setup, items);
  // The sysop's own logon at the console of a node whose line exists only during a call (a
  // telnet bridge's link) has no port to greet: the run goes on without it, and says so.
  PortSkipped skip_for_local;
  if (is_local_caller(record)) {
    skip_for_local = [&](const IoError& error) {
      platform.errors.write_line(port_skipped_line(error, step, platform.names));
    };
  }
  send_caller_banner(platform.screen, platform.serial, setup, items, skip_for_local);
  step = board_identity_step();
  const BoardIdentity board = read_board_identity(platform.files);
  step = drop_file_step();
  write_drop_lines(platform.file_operations, board, caller);
  drop_file_done = true;
  step = usage_log_step(setup);
  LogMessages messages(platform.screen, platform.errors);
  BuiltinCommands commands(platform.file_operations, messages, platform.names);
  UsageLogPlatform log{
      platform.files, platform.file_operations, platform.inspector, platform.locks,        commands,
      messages,       platform.clock,           platform.names,     platform.log_lock_wait};
  return write_usage_log(log, setup, caller) == LogOutcome::Missed ? kExitLogMissed : kExitDone;
}

}  // namespace

int run_door(DoorPlatform& platform) {
  CrashPlatform crash{platform.screen, platform.file_operations, platform.clock,
                      platform.timer,  platform.errors,          platform.names};
  ErrorTrap trap = arm_error_trap(crash);
  DoorStep step = door_setup_step();
  bool drop_file_done = false;
  // Every failure of the run, of the file and device layer or of anything else, comes here.
  // One after DORINFO1.DEF is complete still gets its crash report, but the door can run.
  int status = kExitDone;
  try {
    return run_steps(platform, step, drop_file_done);
  } catch (const IoError& error) {
    status = trap.enter(error, step);
  } catch (const std::exception& error) {
    status = trap.enter_without_code(error.what(), step);
  } catch (...) {
    status = trap.enter_without_code("a failure of unknown kind", step);
  }
  return drop_file_done ? kExitLogMissed : status;
}

}  // namespace hopgate
