// The sample DOOR.BAT of the DOS ZIP, run by DOSBox's own shell as PCBoard runs it, with
// stand-ins for HOPGAT.EXE, the door and the board that record that they ran: the door
// starts for the statuses that allow it and for no other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/dos/support/dos_machine.h"
#include "tests/support/temp_dir.h"

namespace hopgate {
namespace {

using testing::DosMachine;

constexpr const char* kDoorDir = "PCB\\DOORS\\TRIVIA";

TEST(DosDoorBatchTest, IsADosTextFileThatGoesToTheSamplesDoor) {
  const std::string batch = testing::read_host_file(HOPGATE_DOS_DOOR_BAT);
  std::size_t lone_line_ends = 0;
  for (std::size_t i = 0; i < batch.size(); ++i)
    if (batch[i] == '\n' && (i == 0 || batch[i - 1] != '\r')) ++lone_line_ends;
  EXPECT_EQ(lone_line_ends, 0U) << "every line ends with CR LF";
  EXPECT_TRUE(batch.ends_with("\r\n"));
  EXPECT_NE(batch.find("CD \\PCB\\DOORS\\TRIVIA\r\n"), std::string::npos) << batch;
}

TEST(DosDoorBatchTest, DoorStartsForErrorlevelsZeroAndThreeOnly) {
  const std::vector<int> statuses{0, 1, 2, 3, 4, 64, 110, 255};
  DosMachine dos;
  dos.write(std::string(kDoorDir) + "\\DOOR.BAT", testing::read_host_file(HOPGATE_DOS_DOOR_BAT));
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
