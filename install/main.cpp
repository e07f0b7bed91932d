#include <cstdio>

#include "common/program_info.h"
#include "host/file_facts.h"
#include "host/standard_streams.h"
#include "install/run_installer.h"

namespace {

constexpr const char* kSynopsis = "Usage: hopinst [--help | --version]";

constexpr const char* kUsage =
    "Usage: hopinst [--help | --version]\n"
    "Run it in the door's directory. It asks for the PCBoard file paths, the port speed,\n"
    "logging, the board's name, the sysop's names and the COM port, shows the answers for\n"
    "review, and on [S]ave writes hopgat.dat and BOARDID.CFG there. Then run hopgat --check\n"
    "there once.\n"
    "Exit status: 0 saved, 1 a file failure, 2 aborted, 3 input ended before the save,\n"
    "64 an option it does not take.";

}  // namespace

int main(int argc, char** argv) {
  // With no null device there is nowhere safe to send the screen: nothing is opened.
  if (!hopgate::fill_closed_standard_streams()) return 1;
  const hopgate::ProgramInfo info{"hopinst", kSynopsis, kUsage};
  const hopgate::CommandLine line =
      hopgate::read_command_line(argc, argv, info, {}, stdout, stderr);
  if (line.request == hopgate::CommandLine::Request::Answered) return 0;
  if (line.request != hopgate::CommandLine::Request::Run) return hopgate::kUsageExitStatus;
  auto files = hopgate::make_host_file_system();
  auto file_operations = hopgate::make_host_file_operations();
  auto inspector = hopgate::make_host_file_inspector();
  auto signals = hopgate::make_host_termination_signals();
  auto screen = hopgate::make_host_screen();
  auto keyboard = hopgate::make_host_keyboard();
  hopgate::InstallerPlatform platform{*files,   *file_operations, *inspector,
                                      *signals, *screen,          *keyboard};
  return hopgate::run_installer(platform);
}
