#include <cstdio>
#include <string>

#include "common/program_info.h"
#include "host/file_facts.h"
#include "host/host_map.h"
#include "host/host_map_file.h"
#include "host/host_names.h"
#include "host/standard_streams.h"
#include "install/run_installer.h"

namespace {

constexpr const char* kSynopsis = "Usage: hopinst [--map FILE] [--help | --version]";

constexpr const char* kUsageHead =
    "Usage: hopinst [--map FILE] [--help | --version]\n"
    "Run it in the door's directory. It asks for the PCBoard file paths, the port speed,\n"
    "logging, the board's name, the sysop's names and the COM port, shows the answers for\n"
    "review, and on [S]ave writes hopgat.dat and BOARDID.CFG there. Then run hopgat --check\n"
    "there once.\n"
    "  --map FILE the host map: what COMn: and drive letters stand for on this host\n";

// After the line on the default map file, which the build fixes (default_host_map_file).
constexpr const char* kUsageTail =
    "Exit status: 0 saved, 1 a file failure, 2 aborted, 3 input ended before the save,\n"
    "64 an option it does not take.";

}  // namespace

int main(int argc, char** argv) {
  // With no null device there is nowhere safe to send the screen: nothing is opened.
  if (!hopgate::fill_closed_standard_streams()) return 1;
  const std::string usage = std::string(kUsageHead) +
                            hopgate::map_default_line(hopgate::default_host_map_file()) +
                            kUsageTail;
  const hopgate::ProgramInfo info{"hopinst", kSynopsis, usage};
  const hopgate::CommandLine line =
      hopgate::read_command_line(argc, argv, info, {}, stdout, stderr);
  if (line.request == hopgate::CommandLine::Request::Answered) return 0;
  if (line.request != hopgate::CommandLine::Request::Run ||
      hopgate::map_refused(line, info, hopgate::host_takes_map(), stderr)) {
    return hopgate::kUsageExitStatus;
  }
  const hopgate::HostMapReading host_map = hopgate::read_host_map(line.map);
  const hopgate::HostMap& map = host_map.map;
  auto files = hopgate::make_host_file_system(map);
  auto file_operations = hopgate::make_host_file_operations(map);
  auto inspector = hopgate::make_host_file_inspector(map);
  auto signals = hopgate::make_host_termination_signals();
  auto screen = hopgate::make_host_screen();
  auto keyboard = hopgate::make_host_keyboard();
  auto names = hopgate::make_host_names(map);
  hopgate::InstallerPlatform platform{*files,  *file_operations, *inspector, *signals,
                                      *screen, *keyboard,        *names,     host_map};
  return hopgate::run_installer(platform);
}
