#include <cstdio>
#include <string>

#include "common/program_info.h"
#include "door/exit_status.h"
#include "door/run_door.h"
#include "door/setup_check.h"
#include "host/host_map.h"
#include "host/host_map_file.h"
#include "host/standard_streams.h"

namespace {

constexpr const char* kSynopsis = "Usage: hopgat [--map FILE] [--check | --help | --version]";

constexpr const char* kUsageHead =
    "Usage: hopgat [--map FILE] [--check | --help | --version]\n"
    "Run it from the door's batch file, in the door's directory, just before the door. It\n"
    "reads HOPGAT.DAT, PCBOARD.DAT, PCBOARD.SYS and BOARDID.CFG, greets the caller over the\n"
    "serial port named in PCBOARD.DAT, writes DORINFO1.DEF and, when set up for it, adds an\n"
    "entry to the usage log. On a failure it shows a crash report, writes HOPGAT.ERR and\n"
    "names the failure, its code and its file on standard error.\n"
    "  --check    check the setup as a run would, sending and writing nothing: one line\n"
    "             for each check; status 0 when all are ok, 1 otherwise\n"
    "  --map FILE the host map: what COMn: and drive letters stand for on this host\n";

// After the line on the default map file, which the build fixes (default_host_map_file).
constexpr const char* kUsageTail =
    "Exit status: 0 done, 1 failed (see HOPGAT.ERR), 2 failed and HOPGAT.ERR not written,\n"
    "3 DORINFO1.DEF written but no usage log entry made (the door can run), 64 an option\n"
    "it does not take.";

}  // namespace

int main(int argc, char** argv) {
  // With no null device there is nowhere safe to send the screen: nothing is opened.
  if (!hopgate::fill_closed_standard_streams()) return hopgate::kExitReportUnwritten;
  static_assert(hopgate::kUsageExitStatus == hopgate::kExitUsage);
  const std::string usage = std::string(kUsageHead) +
                            hopgate::map_default_line(hopgate::default_host_map_file()) +
                            kUsageTail;
  const hopgate::ProgramInfo info{"hopgat", kSynopsis, usage};
  const hopgate::CommandLine line =
      hopgate::read_command_line(argc, argv, info, {"--check"}, stdout, stderr);
  if (line.request == hopgate::CommandLine::Request::Answered) return hopgate::kExitDone;
  if (line.request == hopgate::CommandLine::Request::UsageError ||
      hopgate::map_refused(line, info, hopgate::host_takes_map(), stderr)) {
    return hopgate::kExitUsage;
  }
  const hopgate::HostMapReading host_map = hopgate::read_host_map(line.map);
  const hopgate::HostMap& map = host_map.map;
  if (line.request == hopgate::CommandLine::Request::Option) {  // --check
    auto files = hopgate::make_host_file_system(map);
    auto screen = hopgate::make_host_screen();
    auto inspector = hopgate::make_host_file_inspector(map);
    auto probe = hopgate::make_host_setup_probe(map);
    auto names = hopgate::make_host_names(map);
    hopgate::CheckPlatform platform{*files, *inspector, *screen, *probe, *names, host_map};
    return hopgate::check_setup(platform);
  }
  auto files = hopgate::make_host_file_system(map);
  auto screen = hopgate::make_host_screen();
  auto clock = hopgate::make_host_clock();
  auto serial = hopgate::make_host_serial_ports(map);
  auto file_operations = hopgate::make_host_file_operations(map);
  auto inspector = hopgate::make_host_file_inspector(map);
  auto locks = hopgate::make_host_file_locks(map);
  auto errors = hopgate::make_host_error_lines();
  auto timer = hopgate::make_host_timer();
  auto names = hopgate::make_host_names(map);
  hopgate::DoorPlatform platform{*files, *screen, *clock, *serial, *file_operations, *inspector,
                                 *locks, *errors, *timer, *names,  host_map};
  return hopgate::run_door(platform);
}
