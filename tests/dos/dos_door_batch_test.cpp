// The texts of the DOS ZIP, and its sample DOOR.BAT run by DOSBox's own shell as PCBoard
// runs it, with stand-ins for HOPGAT.EXE, the door and the board that record that they ran:
// the door starts for the statuses that allow it and for no other.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/dos/support/dos_machine.h"
#include "tests/support/temp_dir.h"

namespace hopgate {
namespace {

using testing::DosMachine;

constexpr const char* kDoorDir = "PCB\\DOORS\\TRIVIA";

// The lines of a DOS text file; empty when a line does not end in CR LF.
std::vector<std::string> dos_lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) return {};
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The texts of the ZIP as a DOS sysop's editor and COMMAND.COM read them: plain ASCII,
// CR LF line ends, no line too wide for the screen, an 8.3 name.
TEST(DosPackageTest, TextsArePlainDosTextUnderDosNames) {
  for (const char* name :
       {"README.TXT", "DOOR.BAT", "RUNTIME.TXT", "LICENSE.TXT", "CWSDPMI.TXT", "COPYING.DJ"}) {
    SCOPED_TRACE(name);
    const std::string text =
        testing::read_host_file(std::string(HOPGATE_DOS_PACKAGING) + "/" + name);
    const std::vector<std::string> lines = dos_lines(text);
    ASSERT_FALSE(lines.empty()) << "every line ends in CR LF";
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), 80U) << line;
      for (char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << line;
    }
    EXPECT_EQ(text.find("@HOPGATE_"), std::string::npos);
  }
}

// The guide shows DOOR.BAT as it is in the ZIP, less its remarks.
TEST(DosPackageTest, GuideShowsTheSampleBatchFile) {
  std::vector<std::string> batch;
  for (const std::string& line :
       dos_lines(testing::read_host_file(std::string(HOPGATE_DOS_PACKAGING) + "/DOOR.BAT")))
    if (!line.starts_with("REM")) batch.push_back("    " + line);
  ASSERT_GT(batch.size(), 2U);
  const std::vector<std::string> guide =
      dos_lines(testing::read_host_file(std::string(HOPGATE_DOS_PACKAGING) + "/README.TXT"));
  const auto at = std::search(guide.begin(), guide.end(), batch.begin(), batch.end());
  EXPECT_NE(at, guide.end()) << "the guide does not show DOOR.BAT's lines in order";
  EXPECT_NE(std::find(batch.begin(), batch.end(), "    CD \\PCB\\DOORS\\TRIVIA"), batch.end());
}

TEST(DosDoorBatchTest, DoorStartsForErrorlevelsZeroAndThreeOnly) {
  const std::vector<int> statuses{0, 1, 2, 3, 4, 64, 110, 255};
  DosMachine dos;
  dos.write(std::string(kDoorDir) + "\\DOOR.BAT",
            testing::read_host_file(std::string(HOPGATE_DOS_PACKAGING) + "/DOOR.BAT"));
  for (const char* program : {"HOPGAT.EXE", "TRIVIA.EXE"})
    dos.copy_in(HOPGATE_DOS_STAND_IN, std::string(kDoorDir) + "\\" + program);
  dos.add_dpmi_host(kDoorDir);
  dos.copy_in(HOPGATE_DOS_STAND_IN, "PCB\\BOARD.EXE");
  dos.add_dpmi_host("PCB");
  // One session for all: each status in STATUS.TXT for the stand-in HOPGAT to end with, the
  // batch file run from the root as PCBoard's own batch file would, and a line in RAN.TXT
  // between the runs.
  std::vector<std::string> commands;
  for (int status : statuses) {
    commands.push_back("ECHO " + std::to_string(status) + " > C:\\STATUS.TXT");
    commands.push_back("CD \\");
    commands.push_back("CALL C:\\PCB\\DOORS\\TRIVIA\\DOOR.BAT");
    commands.push_back("ECHO NEXT >> C:\\RAN.TXT");
  }
  const testing::DosRunResult result = dos.run(commands, testing::CallerLine::kNone);
  ASSERT_FALSE(result.timed_out) << result.dosbox_log;
  ASSERT_TRUE(dos.exists("RAN.TXT")) << result.dosbox_log;

  const std::string ran = dos.read("RAN.TXT");
  std::vector<std::string> runs;
  for (std::size_t at = 0, next; (next = ran.find("NEXT\r\n", at)) != std::string::npos;
       at = next + 6)
    runs.push_back(ran.substr(at, next - at));
  ASSERT_EQ(runs.size(), statuses.size()) << ran;
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    const bool door = statuses[i] == 0 || statuses[i] == 3;
    EXPECT_EQ(runs[i], door ? "HOPGAT\r\nTRIVIA\r\nBOARD\r\n" : "HOPGAT\r\nBOARD\r\n")
        << "errorlevel " << statuses[i];
  }
}

}  // namespace
}  // namespace hopgate
