#include <cstdio>

#include "common/program_info.h"
#include "door/exit_status.h"
#include "door/run_door.h"
#include "door/setup_check.h"
#include "host/standard_streams.h"

namespace {

constexpr const char* kSynopsis = "Usage: hopgat [--check | --help | --version]";

constexpr const char* kUsage =
    "Usage: hopgat [--check | --help | --version]\n"
    "Run it from the door's batch file, in the door's directory, just before the door. It\n"
    "reads HOPGAT.DAT, PCBOARD.DAT, PCBOARD.SYS and BOARDID.CFG, greets the caller over the\n"
    "serial port named in PCBOARD.DAT, writes DORINFO1.DEF and, when set up for it, adds an\n"
    "entry to the usage log. On a failure it shows a crash report, writes HOPGAT.ERR and\n"
    "names the failure, its code and its file on standard error.\n"
    "  --check    check the setup as a run would, sending and writing nothing: one line\n"
    "             for each check; status 0 when all are ok, 1 otherwise\n"
    "Exit status: 0 done, 1 failed (see HOPGAT.ERR), 2 failed and HOPGAT.ERR not written,\n"
    "3 DORINFO1.DEF written but no usage log entry made (the door can run), 64 an option\n"
    "it does not take.";

}  // namespace

int main(int argc, char** argv) {
  // With no null device there is nowhere safe to send the screen: nothing is opened.
  if (!hopgate::fill_closed_standard_streams()) return hopgate::kExitReportUnwritten;
  static_assert(hopgate::kUsageExitStatus == hopgate::kExitUsage);
  const hopgate::ProgramInfo info{"hopgat", kSynopsis, kUsage};
  const hopgate::CommandLine line =
      hopgate::read_command_line(argc, argv, info, {"--check"}, stdout, stderr);
  switch (line.request) {
    case hopgate::CommandLine::Request::Answered:
      return hopgate::kExitDone;
    case hopgate::CommandLine::Request::UsageError:
      return hopgate::kExitUsage;
    case hopgate::CommandLine::Request::Option: {  // --check
      auto files = hopgate::make_host_file_system();
      auto screen = hopgate::make_host_screen();
      auto inspector = hopgate::make_host_file_inspector();
      auto probe = hopgate::make_host_setup_probe();
      auto names = hopgate::make_host_names();
      hopgate::CheckPlatform platform{*files, *inspector, *screen, *probe, *names};
      return hopgate::check_setup(platform);
    }
    case hopgate::CommandLine::Request::Run:
      break;
  }
  auto files = hopgate::make_host_file_system();
  auto screen = hopgate::make_host_screen();
  auto clock = hopgate::make_host_clock();
  auto serial = hopgate::make_host_serial_ports();
  auto file_operations = hopgate::make_host_file_operations();
  auto inspector = hopgate::make_host_file_inspector();
  auto locks = hopgate::make_host_file_locks();
  auto errors = hopgate::make_host_error_lines();
  auto timer = hopgate::make_host_timer();
  auto names = hopgate::make_host_names();
  hopgate::DoorPlatform platform{*files,     *screen, *clock,  *serial, *file_operations,
                                 *inspector, *locks,  *errors, *timer,  *names};
  return hopgate::run_door(platform);
}
