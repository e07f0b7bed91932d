// Runs hopinst at a pseudo-terminal in a directory holding a sample PCBOARD.DAT, types a
// sysop's answers and prints what the screen showed, for the demo:
//   hopgate_install_demo HOPINST DIR
// Screen clears are shown as a marker line, so that every screen stays in the transcript.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/pcboard_dat_builder.h"
#include "tests/support/pty.h"
#include "tests/support/temp_dir.h"

namespace {

using hopgate::testing::PtyProgram;

// The sysop's answers, each typed once its prompt has shown.
const std::vector<std::pair<const char*, const char*>> kAnswers = {
    {"Hit [ENTER] to continue...", ""},
    {"[C:\\PCB\\PCBOARD.DAT] ", "PCB\\PCBOARD.DAT"},
    {"[C:\\PCB\\PCBOARD.SYS] ", "PCB\\PCBOARD.SYS"},
    {"(Enter=2400) ", "9600"},
    {"[Y/N] ", "Y"},
    {"[HOPGAT.LOG] ", ""},
    {"FIRST word of the name of your BBS  : ", "THE"},
    {"SECOND word of the name of your BBS : ", "HERON'S"},
    {"THIRD word of the name of your BBS  : ", "NEST"},
    {"SysOp First Name : ", "Orlin"},
    {"SysOp Last Name  : ", "Shoemaker"},
    {"COM Port To Use [COM1] ", ""},
    {"[S]ave this setup? ", "x"},  // any other answer shows the review again
    {"[S]ave this setup? ", "S"},
};

std::string transcript(const std::string& raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw.compare(i, 4, "\x1b[2J") == 0) {
      out += "\n\x1b[0m------------------------------------------------ (screen cleared)\n";
      i += 3;
    } else if (raw.compare(i, 3, "\x1b[H") == 0) {
      i += 2;
    } else if (raw[i] != '\r') {
      out.push_back(raw[i]);
    }
  }
  return out + "\x1b[0m";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: hopgate_install_demo HOPINST DIR\n", stderr);
    return 2;
  }
  try {
    const std::string dir = argv[2];
    std::filesystem::create_directories(dir + "/PCB");
    hopgate::testing::write_host_file(dir + "/PCB/PCBOARD.DAT",
                                      hopgate::testing::PcbDatBuilder().text());
    PtyProgram program(argv[1], dir);
    for (const auto& [prompt, typed] : kAnswers) {
      if (!program.wait_for(prompt)) {
        std::fprintf(stderr, "hopgate_install_demo: no prompt \"%s\"\n", prompt);
        break;
      }
      program.type(std::string(typed) + "\r");
    }
    int status = program.wait_exit();
    std::fputs(transcript(program.output()).c_str(), stdout);
    std::printf("\n== hopinst exit status: %d\n", status);
    return status == 0 ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "hopgate_install_demo: %s\n", error.what());
    return 1;
  }
}
