#include <cstdio>

#include "common/program_info.h"
#include "door/exit_status.h"
#include "door/run_door.h"
#include "host/standard_streams.h"

namespace {

constexpr const char* kUsage =
    "Usage: hopgat\n"
    "Run it from the door's batch file, in the door's directory, just before the door. It\n"
    "reads HOPGAT.DAT, PCBOARD.DAT, PCBOARD.SYS and BOARDID.CFG, greets the caller over the\n"
    "serial port named in PCBOARD.DAT, writes DORINFO1.DEF and, when set up for it, adds an\n"
    "entry to the usage log. It takes no arguments. On a failure it shows a crash report and\n"
    "writes HOPGAT.ERR.\n"
    "Exit status: 0 done, 1 failed (see HOPGAT.ERR), 2 failed and HOPGAT.ERR not written,\n"
    "3 DORINFO1.DEF written but no usage log entry made (the door can run).";

}  // namespace

int main(int argc, char** argv) {
  // With no null device there is nowhere safe to send the screen: nothing is opened.
  if (!hopgate::fill_closed_standard_streams()) return hopgate::kExitReportUnwritten;
  if (hopgate::answer_info_request(argc, argv, kUsage, stdout)) return 0;
  auto files = hopgate::make_host_file_system();
  auto screen = hopgate::make_host_screen();
  auto clock = hopgate::make_host_clock();
  auto serial = hopgate::make_host_serial_ports();
  auto file_operations = hopgate::make_host_file_operations();
  auto inspector = hopgate::make_host_file_inspector();
  auto locks = hopgate::make_host_file_locks();
  auto errors = hopgate::make_host_error_lines();
  hopgate::DoorPlatform platform{*files,           *screen,    *clock, *serial,
                                 *file_operations, *inspector, *locks, *errors};
  return hopgate::run_door(platform);
}
