// HOPINST.EXE of the DOS build in DOSBox, answered from a file (HOPINST < ANSWERS.TXT), and
// HOPGAT.EXE run after it in the same session on what it saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/dos/support/dos_board.h"
#include "tests/dos/support/dos_machine.h"
#include "tests/support/sample_board.h"

namespace hopgate {
namespace {

using testing::DosMachine;
using testing::DosRunResult;

const char kInputEnded[] =
    "HOPINST stopped: the keyboard input ended before the setup was saved. No file was written.";

std::string door(const std::string& name) { return std::string(testing::kDoorDir) + "\\" + name; }

// The board's PCB files in place, the programs in the door directory, no setup yet.
void put_board_without_setup(const DosMachine& dos) {
  testing::put_board(dos, testing::SampleBoard());
  dos.remove(door("HOPGAT.DAT"));
  dos.remove(door("BOARDID.CFG"));
  testing::put_programs(dos);
}

// Every answer in the installer's order: the title's Enter, PCBOARD.DAT and PCBOARD.SYS at
// their defaults (C:\PCB), then speed, log, log name, the board's three words, the sysop's
// names and the port.
std::vector<std::string> answers(const std::string& review_answer) {
  return {"",        "",     "",      "19200",     "Y", "",           "THE",
          "HERON'S", "NEST", "Orlin", "Shoemaker", "",  review_answer};
}

TEST(DosHopinstTest, RedirectedAnswersAreSavedAndTheDoorRunsFromThem) {
  DosMachine dos;
  put_board_without_setup(dos);
  dos.write("ANSWERS.TXT", testing::dos_text(answers("S")));
  const DosRunResult result =
      dos.run({testing::kToDoor,
               testing::with_output_to("INST.TXT", "INSTERR.TXT", "HOPINST < C:\\ANSWERS.TXT"),
               testing::hopgat_command()});
  ASSERT_FALSE(result.timed_out) << testing::what_the_run_left(dos, result);
  EXPECT_EQ(result.errorlevels, (std::vector<int>{0, 0, 0}))
      << testing::run_file(dos, "INST.TXT") << testing::run_file(dos, "INSTERR.TXT")
      << testing::run_file(dos, "ERR.TXT");
  EXPECT_EQ(dos.read(door("HOPGAT.DAT")),
            "C:\\PCB\\PCBOARD.SYS\r\nC:\\PCB\\PCBOARD.DAT\r\n19200\r\nHOPGAT.LOG\r\nY\r\n"
            "THE\r\nHERON'S\r\nNEST\r\n");
  EXPECT_EQ(dos.read(door("BOARDID.CFG")),
            "The Heron's Nest BBS!\r\nOrlin\r\nShoemaker\r\nCOM1\r\n");
  EXPECT_NE(testing::run_file(dos, "INST.TXT").find("Installation Complete! Enjoy using Hopgate!"),
            std::string::npos)
      << testing::run_file(dos, "INST.TXT");
  // The door's run on that setup; line 5 is the caller's speed, from PCBOARD.SYS.
  EXPECT_EQ(dos.read(door("DORINFO1.DEF")),
            "The Heron's Nest BBS!\r\nOrlin\r\nShoemaker\r\nCOM1\r\n2400  BAUD,N,8,1\r\n0\r\n"
            "JOHN\r\nsmith\r\nUnused, Line\r\n1\r\n20\r\n 45 \r\n");
  EXPECT_TRUE(dos.exists(door("HOPGAT.LOG")));
  EXPECT_EQ(result.caller_bytes,
            "`Hopgate!'      Version 4.6 Beta 11/25/90 13:54:40\r\n"
            " \r\n \r\n \r\n \r\n \r\n \r\n"
            "Door Now Loading!\r\n");
}

TEST(DosHopinstTest, AbortOrAnEndOfInputSavesNothing) {
  DosMachine dos;
  put_board_without_setup(dos);
  dos.write("ABORT.TXT", testing::dos_text(answers("A")));
  std::vector<std::string> short_answers = answers("S");
  short_answers.resize(4);  // the input ends at the question of the log
  dos.write("SHORT.TXT", testing::dos_text(short_answers));
  const std::vector<std::string> before = dos.names_in(testing::kDoorDir);
  const DosRunResult result =
      dos.run({testing::kToDoor,
               testing::with_output_to("ABORT.OUT", "ABORT.ERR", "HOPINST < C:\\ABORT.TXT"),
               testing::with_output_to("SHORT.OUT", "SHORT.ERR", "HOPINST < C:\\SHORT.TXT")},
              testing::CallerLine::kNone);
  ASSERT_FALSE(result.timed_out) << testing::what_the_run_left(dos, result);
  EXPECT_EQ(result.errorlevels[1], 2) << testing::run_file(dos, "ABORT.OUT");
  EXPECT_EQ(result.errorlevels[2], 3) << testing::run_file(dos, "SHORT.OUT");
  EXPECT_NE(testing::run_file(dos, "SHORT.OUT").find(kInputEnded), std::string::npos)
      << testing::run_file(dos, "SHORT.OUT");
  EXPECT_EQ(dos.names_in(testing::kDoorDir), before);
}

}  // namespace
}  // namespace hopgate
