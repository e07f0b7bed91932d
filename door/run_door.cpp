#include "door/run_door.h"

#include <string>

#include "common/console.h"
#include "common/io_failure.h"
#include "common/pcboard_dat.h"
#include "common/setup_files.h"
#include "door/caller_record.h"
#include "door/command_interpreter.h"
#include "door/drop_file.h"
#include "door/usage_log.h"

namespace hopgate {
namespace {

void run_steps(DoorPlatform& platform) {
  const DoorSetup setup = read_door_setup(platform.files);
  const PcbDatItems items = read_pcboard_dat(platform.files, setup.pcboard_dat_path, kDoorLastItem);
  (void)items;  // the serial device designation is for the caller banner
  const CallerRecord record = read_caller_record(platform.files, setup.pcboard_sys_path);
  const CallerIdentity caller = derive_caller_identity(record);
  write_drop_file(platform.files, caller);
  BuiltinCommands commands(platform.file_operations, platform.screen);
  write_usage_log(platform.files, commands, platform.clock, setup, caller);
}

}  // namespace

int run_door(DoorPlatform& platform) {
  try {
    run_steps(platform);
    return 0;
  } catch (const IoError& error) {
    print_line(platform.screen, {"HOPGAT: ", error.what()});
    return 1;
  }
}

}  // namespace hopgate
