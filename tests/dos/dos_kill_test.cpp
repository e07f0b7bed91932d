// HOPGAT.EXE and HOPINST.EXE ended at each step of their replacements: DOSBox is killed the
// moment the n-th change to the door directory's entries comes (a file made, written, renamed
// or removed), for n = 1, 2, ... until a run ends by itself. Whatever the step, no file under
// its real name is half-written, and the next run mends what the killed one left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "tests/dos/support/dos_board.h"
#include "tests/dos/support/dos_machine.h"
#include "tests/support/sample_board.h"

namespace hopgate {
namespace {

using testing::DosMachine;
using testing::DosRunResult;

std::string door(const std::string& name) { return std::string(testing::kDoorDir) + "\\" + name; }

const char kOldDropFile[] = "from an earlier run\r\n";
const char kNewDropFile[] =
    "The Heron's Nest BBS!\r\nOrlin\r\nShoemaker\r\nCOM1\r\n2400  BAUD,N,8,1\r\n0\r\n"
    "JOHN\r\nsmith\r\nUnused, Line\r\n1\r\n20\r\n 45 \r\n";
const char kOldLog[] = "an old entry\r\n\x1A with a ^Z and no line end";

const std::regex kLogEntry(
    "\\*{36}\r\nProgram Used:\r\nTime: [0-9]{2}:[0-9]{2}:[0-9]{2}\r\n"
    "Date: [0-9]{2}-[0-9]{2}-[0-9]{4}\r\nUsed By: JOHN smith\r\n\\*{36}\r\n");
constexpr std::size_t kLogEntrySize = 38 + 15 + 16 + 18 + 21 + 38;

// How many whole entries stand before the old log's bytes; -1 when the log is anything else.
int entries_before_old_log(const std::string& log) {
  const std::string old = kOldLog;
  if (!log.ends_with(old) || (log.size() - old.size()) % kLogEntrySize != 0) return -1;
  const std::size_t entries = (log.size() - old.size()) / kLogEntrySize;
  for (std::size_t i = 0; i < entries; ++i)
    if (!std::regex_match(log.substr(i * kLogEntrySize, kLogEntrySize), kLogEntry)) return -1;
  return static_cast<int>(entries);
}

std::string listing(const DosMachine& dos) {
  std::string names;
  for (const std::string& name : dos.names_in(testing::kDoorDir)) names += name + " ";
  return names;
}

// A case is stopped after this many changes even if the run has not ended by itself by then:
// far more than a run makes.
constexpr int kMostChanges = 60;

TEST(DosKillTest, HopgatEndedAtEachStepLeavesWholeFilesAndTheNextRunMends) {
  std::string steps;  // where the runs were ended, for the record
  int n = 1;
  for (; n <= kMostChanges; ++n) {
    SCOPED_TRACE("killed at change " + std::to_string(n));
    DosMachine dos;
    testing::SampleBoard board;
    board.log_answer = "Y";
    testing::put_board(dos, board);
    testing::put_programs(dos);
    dos.write(door("DORINFO1.DEF"), kOldDropFile);
    dos.write(door("HOPGAT.LOG"), kOldLog);
    const DosRunResult killed =
        dos.run_killed_at({testing::kToDoor, testing::hopgat_command()}, testing::kDoorDir, n);
    ASSERT_FALSE(killed.timed_out) << testing::what_the_run_left(dos, killed);
    const bool ended_by_itself = killed.killed_at.empty();
    if (!ended_by_itself) steps += killed.killed_at + "; ";
    SCOPED_TRACE("after: " + killed.killed_at + "; left: " + listing(dos));

    // What the killed run left under the real names: the old file or the whole new one.
    if (dos.exists(door("DORINFO1.DEF"))) {
      const std::string drop_file = dos.read(door("DORINFO1.DEF"));
      EXPECT_TRUE(drop_file == kOldDropFile || drop_file == kNewDropFile) << drop_file;
    }
    if (dos.exists(door("HOPGAT.LOG"))) {
      const int entries = entries_before_old_log(dos.read(door("HOPGAT.LOG")));
      EXPECT_TRUE(entries == 0 || entries == 1) << dos.read(door("HOPGAT.LOG"));
    }
    if (ended_by_itself) {
      EXPECT_EQ(killed.errorlevels[1], 0) << testing::run_file(dos, "ERR.TXT");
      EXPECT_EQ(dos.read(door("DORINFO1.DEF")), kNewDropFile);
      EXPECT_EQ(entries_before_old_log(dos.read(door("HOPGAT.LOG"))), 1);
      break;
    }

    // The next run: the drop file new, the log kept with one entry of this run on top of
    // whatever the killed run had put there, and no working file left beside them.
    const DosRunResult next = dos.run({testing::kToDoor, testing::hopgat_command()});
    ASSERT_FALSE(next.timed_out) << testing::what_the_run_left(dos, next);
    EXPECT_EQ(next.errorlevels[1], 0) << testing::run_file(dos, "ERR.TXT");
    EXPECT_EQ(dos.read(door("DORINFO1.DEF")), kNewDropFile);
    ASSERT_TRUE(dos.exists(door("HOPGAT.LOG")));
    const int entries = entries_before_old_log(dos.read(door("HOPGAT.LOG")));
    EXPECT_TRUE(entries == 1 || entries == 2) << dos.read(door("HOPGAT.LOG"));
    std::vector<std::string> expected{"BOARDID.CFG", "CWSDPMI.EXE", "DORINFO1.DEF", "HOPGAT.DAT",
                                      "HOPGAT.EXE",  "HOPGAT.LOG",  "HOPINST.EXE",  "HOPLOG.LCK"};
    EXPECT_EQ(dos.names_in(testing::kDoorDir), expected);
  }
  EXPECT_LE(n, kMostChanges) << "the run never ended by itself";
  // The drop file and the log are replaced in steps the watch sees: a sweep that ends at its
  // first case ended no run at all.
  EXPECT_NE(steps.find("DORINFO1"), std::string::npos) << steps;
  EXPECT_NE(steps.find("HOPGAT.LOG"), std::string::npos) << steps;
  ::testing::Test::RecordProperty("ended_after", steps);
  std::printf("runs ended after: %s\n", steps.c_str());
}

TEST(DosKillTest, HopinstEndedAtEachStepOfTheSaveLeavesAWholePairOrNamesIt) {
  const std::string old_setup =
      "C:\\OLD\\PCBOARD.SYS\r\nC:\\OLD\\PCBOARD.DAT\r\n300\r\nOLD.LOG\r\nN\r\n"
      "OLD\r\nBOARD\r\nNAME\r\n";
  const std::string old_ids = "Old Board Name\r\nOld\r\nSysop\r\nCOM2\r\n";
  const std::string new_setup =
      "C:\\PCB\\PCBOARD.SYS\r\nC:\\PCB\\PCBOARD.DAT\r\n19200\r\nHOPGAT.LOG\r\nY\r\n"
      "THE\r\nHERON'S\r\nNEST\r\n";
  const std::string new_ids = "The Heron's Nest BBS!\r\nOrlin\r\nShoemaker\r\nCOM1\r\n";
  std::string steps;  // where the saves were ended, for the record
  int checked = 0;    // how many of them left a pair that --check had to name
  int n = 1;
  for (; n <= kMostChanges; ++n) {
    SCOPED_TRACE("killed at change " + std::to_string(n));
    DosMachine dos;
    testing::put_board(dos, testing::SampleBoard());
    testing::put_programs(dos);
    dos.write(door("HOPGAT.DAT"), old_setup);
    dos.write(door("BOARDID.CFG"), old_ids);
    dos.write("ANSWERS.TXT", testing::dos_text({"", "", "", "19200", "Y", "", "THE", "HERON'S",
                                                "NEST", "Orlin", "Shoemaker", "", "S"}));
    const DosRunResult killed = dos.run_killed_at(
        {testing::kToDoor,
         testing::with_output_to("INST.TXT", "ERR.TXT", "HOPINST < C:\\ANSWERS.TXT")},
        testing::kDoorDir, n, testing::CallerLine::kNone);
    ASSERT_FALSE(killed.timed_out) << testing::what_the_run_left(dos, killed);
    SCOPED_TRACE("after: " + killed.killed_at + "; left: " + listing(dos));
    if (!killed.killed_at.empty()) steps += killed.killed_at + "; ";
    for (const auto& [name, old_text, new_text] : {std::tuple{"HOPGAT.DAT", old_setup, new_setup},
                                                   std::tuple{"BOARDID.CFG", old_ids, new_ids}}) {
      if (!dos.exists(door(name))) continue;
      const std::string text = dos.read(door(name));
      EXPECT_TRUE(text == old_text || text == new_text) << name << ": " << text;
    }
    if (killed.killed_at.empty()) {
      EXPECT_EQ(killed.errorlevels[1], 0) << testing::run_file(dos, "INST.TXT");
      EXPECT_EQ(dos.read(door("HOPGAT.DAT")), new_setup);
      EXPECT_EQ(dos.read(door("BOARDID.CFG")), new_ids);
      break;
    }
    // The pair is the old one or the new one; or else HOPGAT --check names what the killed
    // save left, and the run ends in the crash report rather than on a mixed pair.
    const bool old_pair = dos.exists(door("HOPGAT.DAT")) && dos.exists(door("BOARDID.CFG")) &&
                          dos.read(door("HOPGAT.DAT")) == old_setup &&
                          dos.read(door("BOARDID.CFG")) == old_ids;
    const bool new_pair = dos.exists(door("HOPGAT.DAT")) && dos.exists(door("BOARDID.CFG")) &&
                          dos.read(door("HOPGAT.DAT")) == new_setup &&
                          dos.read(door("BOARDID.CFG")) == new_ids;
    if (old_pair || new_pair) continue;
    ++checked;
    const DosRunResult check = dos.run(
        {testing::kToDoor, testing::with_output_to("CHECK.TXT", "CHECKERR.TXT", "HOPGAT --check")},
        testing::CallerLine::kNone);
    ASSERT_FALSE(check.timed_out) << testing::what_the_run_left(dos, check);
    EXPECT_EQ(check.errorlevels[1], 1)
        << testing::run_file(dos, "CHECK.TXT") << testing::run_file(dos, "CHECKERR.TXT");
    // A line that is neither an ok nor a note: what is wrong, named.
    const std::string said =
        testing::run_file(dos, "CHECK.TXT") + testing::run_file(dos, "CHECKERR.TXT");
    bool named = false;
    for (std::size_t at = 0; at < said.size();) {
      const std::size_t end = std::min(said.find('\n', at), said.size());
      const std::string line = said.substr(at, end - at);
      named = named || (line.starts_with("hopgat: ") && !line.starts_with("hopgat: ok: ") &&
                        !line.starts_with("hopgat: note: "));
      at = end + 1;
    }
    EXPECT_TRUE(named) << said;
  }
  EXPECT_LE(n, kMostChanges) << "the save never ended by itself";
  EXPECT_NE(steps.find("HOPGAT.DAT"), std::string::npos) << steps;
  EXPECT_NE(steps.find("BOARDID.CFG"), std::string::npos) << steps;
  ::testing::Test::RecordProperty("ended_after", steps);
  std::printf("saves ended after: %s\n%d of them named by --check\n", steps.c_str(), checked);
}

}  // namespace
}  // namespace hopgate
