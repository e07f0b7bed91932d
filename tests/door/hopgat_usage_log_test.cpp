// The built hopgat keeping its usage log in a temporary door directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "tests/support/pty.h"
#include "tests/support/run_program.h"
#include "tests/support/sample_board.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"

namespace hopgate {
namespace {

namespace fs = std::filesystem;

const std::regex kEntry(
    "\\*{36}\r\nProgram Used:\r\nTime: ([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]\r\n"
    "Date: (0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])-[0-9]{4}\r\nUsed By: JOHN smith\r\n"
    "\\*{36}\r\n");
constexpr std::size_t kEntrySize = 38 + 15 + 16 + 18 + 21 + 38;

// Every file under `root`, as paths relative to it.
std::set<std::string> tree(const std::string& root) {
  std::set<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    paths.insert(fs::relative(entry.path(), root).string());
  }
  return paths;
}

const std::set<std::string> kBoardFiles{"BOARDID.CFG", "DORINFO1.DEF",    "HOPGAT.DAT",
                                        "PCB",         "PCB/PCBOARD.DAT", "PCB/PCBOARD.SYS"};

std::set<std::string> with(std::set<std::string> paths, std::initializer_list<const char*> more) {
  paths.insert(more.begin(), more.end());
  return paths;
}

std::string old_log_bytes() {
  std::string bytes = "an old entry\r\n\x1A";
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  return bytes + "no line end";
}

class HopgatUsageLogTest : public ::testing::Test {
 protected:
  HopgatUsageLogTest() {
    board.pcboard_dat.serial_device(pair.designation() + ":");
    board.log_answer = "Y";
  }
  void run() {
    testing::write_sample_board(dir.path(), board);
    testing::ProgramResult result = testing::run_program(HOPGAT_PATH, dir.path());
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    screen = result.out;
  }
  // The log's first entry, checked, and the rest.
  std::string rest_after_entry(const std::string& log) {
    EXPECT_GE(log.size(), kEntrySize);
    EXPECT_TRUE(std::regex_match(log.substr(0, kEntrySize), kEntry)) << log;
    return log.substr(std::min(kEntrySize, log.size()));
  }

  testing::TempDir dir;
  testing::PtyPair pair;
  testing::SampleBoard board;
  std::string screen;
};

TEST_F(HopgatUsageLogTest, FirstUseThenNewestFirst) {
  run();
  const std::string first = dir.read("HOPGAT.LOG");
  EXPECT_EQ(rest_after_entry(first), "");
  run();
  EXPECT_EQ(rest_after_entry(dir.read("HOPGAT.LOG")), first);
  EXPECT_EQ(tree(dir.path()), with(kBoardFiles, {"HOPGAT.LOG"}));
  EXPECT_EQ(screen.find("Command"), std::string::npos) << "a working command shows nothing";
}

TEST_F(HopgatUsageLogTest, OldContentStaysByteForByteAfterTheNewEntry) {
  dir.write("hopgat.log", old_log_bytes());  // found without regard to case
  run();
  EXPECT_EQ(rest_after_entry(dir.read("hopgat.log")), old_log_bytes());
  EXPECT_EQ(tree(dir.path()), with(kBoardFiles, {"hopgat.log"}));
}

TEST_F(HopgatUsageLogTest, LogInAnotherDirectoryLeavesNoWorkingFileAnywhere) {
  dir.make_dir("Logs");
  dir.write("Logs/Door.Log", old_log_bytes());
  board.log_file_name = dir.path() + "\\LOGS\\DOOR.LOG";
  run();
  EXPECT_EQ(rest_after_entry(dir.read("Logs/Door.Log")), old_log_bytes());
  EXPECT_EQ(tree(dir.path()), with(kBoardFiles, {"Logs", "Logs/Door.Log"}));
}

TEST_F(HopgatUsageLogTest, OnlyYOrSmallYLogs) {
  struct Case {
    const char* answer;
    bool logs;
  };
  for (Case c : {Case{"Y", true}, Case{"y", true}, Case{"N", false}, Case{"n", false},
                 Case{"", false}, Case{"yes", false}}) {
    fs::remove(dir / "HOPGAT.LOG");
    board.log_answer = c.answer;
    run();
    EXPECT_EQ(tree(dir.path()), c.logs ? with(kBoardFiles, {"HOPGAT.LOG"}) : kBoardFiles)
        << '"' << c.answer << '"';
  }
}

TEST_F(HopgatUsageLogTest, ShellSyntaxInTheLogNameRunsNothing) {
  // Without a blank the name is one file name like any other; with blanks it is more names
  // than copy takes, so nothing is copied at all.
  for (const char* name :
       {"$(touch${IFS}PWNED).log", "`touch PWNED`", "x.log;touch PWNED", "x.log && touch PWNED"}) {
    board.log_file_name = name;
    run();
    const std::string listing = [&] {
      std::string text;
      for (const std::string& path : tree(dir.path())) text += path + "\n";
      return text;
    }();
    EXPECT_EQ(listing.find("PWNED\n"), std::string::npos) << name << ":\n" << listing;
    EXPECT_EQ(listing.find("hoplog"), std::string::npos) << name;
  }
  EXPECT_TRUE(dir.exists("$(touch${IFS}PWNED).log"));
  EXPECT_EQ(rest_after_entry(dir.read("$(touch${IFS}PWNED).log")), "");
  EXPECT_NE(screen.find("Command not understood"), std::string::npos) << screen;
}

TEST_F(HopgatUsageLogTest, ExtensionLongerThanThreeIsCut) {
  dir.write("usage.tex", old_log_bytes());
  board.log_file_name = "USAGE.TEXT";
  run();
  EXPECT_EQ(rest_after_entry(dir.read("usage.tex")), old_log_bytes());
  EXPECT_EQ(tree(dir.path()), with(kBoardFiles, {"usage.tex"}));
}

// The log on a disk of its own that has no room for the joined log: the old log stays whole.
TEST_F(HopgatUsageLogTest, FullDiskUnderTheLogLeavesTheOldLogWhole) {
  dir.make_dir("disk");
  testing::SmallDisk disk(dir / "disk", 1024 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const std::string old = old_log_bytes() + std::string(300 * 1024, 'o');
  dir.write("disk/HOPGAT.LOG", old);
  disk.fill("filler", 100 * 1024);
  board.log_file_name = dir / "disk/HOPGAT.LOG";
  run();
  EXPECT_EQ(dir.read("disk/HOPGAT.LOG"), old);
  EXPECT_EQ(tree(dir / "disk"), (std::set<std::string>{"HOPGAT.LOG", "filler"}));
  EXPECT_EQ(tree(dir.path()).count("hoplog.hol") + tree(dir.path()).count("hoplog.WAI"), 0U);
  EXPECT_NE(screen.find("Disk full (61)"), std::string::npos) << screen;
}

// The door directory on a disk with no room for the keep file: the join would leave the new
// entry alone in the log, so the log is left as it was.
TEST_F(HopgatUsageLogTest, NoRoomForTheKeepFileLeavesTheOldLogWhole) {
  testing::TempDir elsewhere;
  testing::SmallDisk disk(dir.path(), 1024 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const std::string old = old_log_bytes() + std::string(300 * 1024, 'o');
  elsewhere.write("HOPGAT.LOG", old);
  board.log_file_name = elsewhere / "HOPGAT.LOG";
  testing::write_sample_board(dir.path(), board);
  disk.fill("filler", 100 * 1024);
  run();
  EXPECT_EQ(elsewhere.read("HOPGAT.LOG"), old);
  EXPECT_EQ(tree(elsewhere.path()), (std::set<std::string>{"HOPGAT.LOG"}));
  EXPECT_EQ(tree(dir.path()), with(kBoardFiles, {"filler"}));
  EXPECT_NE(screen.find("Disk full (61)"), std::string::npos) << screen;
}

}  // namespace
}  // namespace hopgate
