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
#include "door/usage_log.h"

namespace hopgate {
namespace {

void run_steps(DoorPlatform& platform) {
  const DoorSetup setup = read_door_setup(platform.files);
  const PcbDatItems items = read_pcboard_dat(platform.files, setup.pcboard_dat_path, kDoorLastItem);
  const CallerRecord record = read_caller_record(platform.files, setup.pcboard_sys_path);
  const CallerIdentity caller = derive_caller_identity(record);
  send_caller_banner(platform.screen, platform.serial, setup, items);
  write_drop_file(platform.files, platform.file_operations, caller);
  BuiltinCommands commands(platform.file_operations, platform.screen);
  write_usage_log(platform.files, commands, platform.clock, setup, caller);
}

}  // namespace

int run_door(DoorPlatform& platform) {
  ErrorTrap trap = arm_error_trap(platform.screen, platform.file_operations, platform.clock);
  // Every failure of the run, of the file and device layer or of anything else, comes here.
  try {
    run_steps(platform);
    return 0;
  } catch (const IoError& error) {
    return trap.enter(failure_code(error.failure()));
  } catch (...) {
    return trap.enter_without_code();
  }
}

}  // namespace hopgate
