#include "door/run_door.h"

#include <string>

#include "common/io_failure.h"
#include "common/pcboard_dat.h"
#include "common/setup_files.h"
#include "door/caller_banner.h"
#include "door/caller_record.h"
#include "door/command_interpreter.h"
#include "door/crash_report.h"
#include "door/drop_file.h"
#include "door/exit_status.h"
#include "door/log_messages.h"
#include "door/usage_log.h"

namespace hopgate {
namespace {

// Runs the steps; `drop_file_done` is set once DORINFO1.DEF is complete.
int run_steps(DoorPlatform& platform, bool& drop_file_done) {
  const DoorSetup setup = read_door_setup(platform.files);
  const PcbDatItems items = read_pcboard_dat(platform.files, setup.pcboard_dat_path, kDoorLastItem);
  const CallerRecord record = read_caller_record(platform.files, setup.pcboard_sys_path);
  const CallerIdentity caller = derive_caller_identity(record);
  send_caller_banner(platform.screen, platform.serial, setup, items);
  write_drop_file(platform.files, platform.file_operations, caller);
  drop_file_done = true;
  LogMessages messages(platform.screen, platform.errors);
  BuiltinCommands commands(platform.file_operations, messages);
  UsageLogPlatform log{
      platform.files, platform.file_operations, platform.inspector,    platform.locks, commands,
      messages,       platform.clock,           platform.log_lock_wait};
  return write_usage_log(log, setup, caller) == LogOutcome::Missed ? kExitLogMissed : kExitDone;
}

}  // namespace

int run_door(DoorPlatform& platform) {
  ErrorTrap trap = arm_error_trap(platform.screen, platform.file_operations, platform.clock);
  bool drop_file_done = false;
  // Every failure of the run, of the file and device layer or of anything else, comes here.
  // One after DORINFO1.DEF is complete still gets its crash report, but the door can run.
  try {
    return run_steps(platform, drop_file_done);
  } catch (const IoError& error) {
    const int status = trap.enter(failure_code(error.failure()));
    return drop_file_done ? kExitLogMissed : status;
  } catch (...) {
    const int status = trap.enter_without_code();
    return drop_file_done ? kExitLogMissed : status;
  }
}

}  // namespace hopgate
