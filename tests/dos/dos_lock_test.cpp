// Two DOS programs contending for the usage log's lock in one DOSBox session. DOSBox 0.74 has
// no SHARE: it refuses every region lock (interrupt 21h function 5Ch) as an invalid function,
// and two DOSBox instances on one host directory pass no locks to each other. So the resident
// stand-in LOCKS.COM answers the locks, and a second copy of it, resident too, holds the lock
// file's first byte as another node's run would while HOPGAT.EXE runs.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "tests/dos/support/dos_board.h"
#include "tests/dos/support/dos_machine.h"
#include "tests/support/sample_board.h"

namespace hopgate {
namespace {

using testing::CallerLine;
using testing::DosMachine;
using testing::DosRunResult;
using testing::SampleBoard;

const char kCallerBanner[] =
    "`Hopgate!'      Version 4.6 Beta 11/25/90 13:54:40\r\n"
    " \r\n \r\n \r\n \r\n \r\n \r\n"
    "Door Now Loading!\r\n";

const char kOldLog[] = "an old entry\r\nanother old entry\r\n";

const std::regex kLogEntry(
    "\\*{36}\r\nProgram Used:\r\nTime: ([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]\r\n"
    "Date: (0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])-[0-9]{4}\r\nUsed By: JOHN smith\r\n"
    "\\*{36}\r\n");
constexpr std::size_t kLogEntrySize = 38 + 15 + 16 + 18 + 21 + 38;

std::string door(const std::string& name) { return std::string(testing::kDoorDir) + "\\" + name; }

std::string messages(const DosRunResult& result, const DosMachine& dos) {
  return "errors: " + testing::run_file(dos, "ERR.TXT") + "\nDOSBox: " + result.dosbox_log;
}

// A logging board whose log holds kOldLog, with the lock file there, and the stand-in
// resident: `holder` is the holding copy's command line after /H.
DosRunResult run_against_holder(DosMachine& dos, const std::string& holder) {
  SampleBoard board;
  board.log_answer = "Y";
  testing::put_board(dos, board);
  testing::put_programs(dos);
  dos.write(door("HOPGAT.LOG"), kOldLog);
  dos.write(door("HOPLOG.LCK"), "");
  dos.copy_in(HOPGATE_DOS_LOCKS, "BIN\\LOCKS.COM");
  return dos.run({"C:\\BIN\\LOCKS.COM", "C:\\BIN\\LOCKS.COM /H " + holder, testing::kToDoor,
                  testing::hopgat_command()},
                 CallerLine::kTransparent, std::chrono::seconds(120));
}

TEST(DosLockTest, LockHeldPastTheBoundEndsWithErrorlevelThreeAndTheLogAsItWas) {
  DosMachine dos;
  const DosRunResult result = run_against_holder(dos, "C:\\DOOR\\HOPLOG.LCK");
  ASSERT_FALSE(result.timed_out) << messages(result, dos);
  EXPECT_EQ(result.errorlevels, (std::vector<int>{0, 0, 0, 3})) << messages(result, dos);
  EXPECT_TRUE(testing::run_file(dos, "ERR.TXT")
                  .starts_with("hopgat: Usage log busy, no entry made: HOPGAT.LOG "
                               "(C:\\DOOR\\HOPGAT.LOG) was held by another run for 30 seconds, "
                               "taking the lock file hoplog.lck beside the usage log named on "
                               "line 4 of HOPGAT.DAT\n"))
      << messages(result, dos);
  // Nothing lost: the old log whole, no working file beside it; the door has its drop file.
  EXPECT_EQ(dos.read(door("HOPGAT.LOG")), kOldLog);
  EXPECT_TRUE(dos.exists(door("DORINFO1.DEF")));
  EXPECT_FALSE(dos.exists(door("HOPGAT.ERR")));
  EXPECT_EQ(result.caller_bytes, kCallerBanner);
  // The wait is the bound's, not DOSBox's own end: well over 30 s, within the run's bound.
  EXPECT_GT(result.seconds, 30) << messages(result, dos);
}

TEST(DosLockTest, LockLetGoDuringTheWaitIsTakenAndTheEntryAddedToTheOldLog) {
  DosMachine dos;
  // The holder lets go after 55 ticks, some 3 seconds.
  const DosRunResult result = run_against_holder(dos, "C:\\DOOR\\HOPLOG.LCK 55");
  ASSERT_FALSE(result.timed_out) << messages(result, dos);
  EXPECT_EQ(result.errorlevels, (std::vector<int>{0, 0, 0, 0})) << messages(result, dos);
  const std::string log = dos.read(door("HOPGAT.LOG"));
  ASSERT_EQ(log.size(), kLogEntrySize + std::string(kOldLog).size()) << log;
  EXPECT_TRUE(std::regex_match(log.substr(0, kLogEntrySize), kLogEntry)) << log;
  EXPECT_EQ(log.substr(kLogEntrySize), kOldLog);
  EXPECT_EQ(testing::run_file(dos, "ERR.TXT"), "");
  EXPECT_EQ(result.caller_bytes, kCallerBanner);
  // It waited for the holder (DOSBox's clock never runs ahead of the real one), and not to
  // the bound.
  EXPECT_GT(result.seconds, 3) << messages(result, dos);
  EXPECT_LT(result.seconds, 30) << messages(result, dos);
}

// DOSBox refuses every region lock as an invalid function, as DOS without SHARE does: the run
// logs all the same (the usage log tests of dos_hopgat_test.cpp run so), and --check says that
// nodes must not share the log there. Where locks are answered, it says nothing of the kind.
TEST(DosLockTest, CheckNotesALogThatNoLockKeepsNodesApart) {
  const std::string note =
      "hopgat: note: usage log HOPGAT.LOG on line 4 of HOPGAT.DAT: this system has no file "
      "locks (no SHARE), so several nodes must not share this log\n";
  const std::string check = testing::with_output_to("OUT.TXT", "CHECKERR.TXT", "HOPGAT --check");
  for (const bool share : {false, true}) {
    DosMachine dos;
    SampleBoard board;
    board.log_answer = "Y";
    testing::put_board(dos, board);
    testing::put_programs(dos);
    dos.write(door("HOPGAT.LOG"), kOldLog);
    dos.copy_in(HOPGATE_DOS_LOCKS, "BIN\\LOCKS.COM");
    const DosRunResult result =
        dos.run({share ? "C:\\BIN\\LOCKS.COM" : "REM", testing::kToDoor, check});
    ASSERT_FALSE(result.timed_out) << result.dosbox_log;
    const std::string said =
        testing::run_file(dos, "OUT.TXT") + testing::run_file(dos, "CHECKERR.TXT");
    EXPECT_EQ(result.errorlevels[2], 0) << said;
    EXPECT_EQ(said.find(note) != std::string::npos, !share) << said;
    EXPECT_EQ(dos.read(door("HOPGAT.LOG")), kOldLog);
  }
}

}  // namespace
}  // namespace hopgate
