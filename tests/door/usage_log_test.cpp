#include "door/usage_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "common/io_failure.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/memory_file_system.h"

namespace hopgate {
namespace {

// Records the command lines, noting whether the entry file was there when each one ran.
class RecordingCommands : public CommandRunner {
 public:
  explicit RecordingCommands(testing::MemoryFileSystem& files) : files_(files) {}
  std::vector<std::string> lines;
  std::function<void(std::string_view)> effect = [](std::string_view) {};

  void run_command(std::string_view line) override {
    lines.push_back(std::string(line) + (files_.files.count(kLogEntryFileName) ? " [entry]" : ""));
    effect(line);
  }

 private:
  testing::MemoryFileSystem& files_;
};

class UsageLogTest : public ::testing::Test {
 protected:
  void write() { write_usage_log(files, commands, clock, setup, caller); }

  testing::MemoryFileSystem files;
  RecordingCommands commands{files};
  testing::FixedClock clock;
  DoorSetup setup{
      "C:\\PCB\\PCBOARD.SYS", "C:\\PCB\\PCBOARD.DAT", "2400", "C:\\LOGS\\Door.Log", "Y", {}};
  CallerIdentity caller{"JOHN", "smith", "2400 ", "Y", 45};
};

const char kStars[] = "************************************";

TEST_F(UsageLogTest, WritesTheEntryBetweenTheExactCommandLines) {
  // The copy to the keep file works, as on a board with a log.
  files.files["C:\\LOGS\\Door.Log"] = "old";
  commands.effect = [&](std::string_view line) {
    if (line.starts_with("copy C:")) files.files["hoplog.hol"] = "old";
  };
  write();
  EXPECT_EQ(commands.lines, (std::vector<std::string>{
                                "copy C:\\LOGS\\Door.Log hoplog.hol",
                                "copy hoplog.wait+hoplog.hol C:\\LOGS\\Door.Log [entry]",
                                "del hoplog.wai [entry]",
                                "del hoplog.hol [entry]",
                            }));
  EXPECT_EQ(files.files["hoplog.WAI"], std::string(kStars) +
                                           "\r\nProgram Used:\r\nTime: 09:05:03\r\n"
                                           "Date: 03-07-2024\r\nUsed By: JOHN smith\r\n" +
                                           kStars + "\r\n");
  EXPECT_EQ(clock.readings, 1);
}

TEST_F(UsageLogTest, FirstUseJoinsAlthoughNoKeepFileWasMade) {
  write();
  ASSERT_EQ(commands.lines.size(), 4U);
  EXPECT_EQ(commands.lines[1], "copy hoplog.wait+hoplog.hol C:\\LOGS\\Door.Log [entry]");
}

TEST_F(UsageLogTest, LogThatDidNotReachTheKeepFileIsNotReplaced) {
  files.files["C:\\LOGS\\Door.Log"] = "old";  // and the copy to hoplog.hol fails
  write();
  EXPECT_EQ(commands.lines,
            (std::vector<std::string>{"copy C:\\LOGS\\Door.Log hoplog.hol",
                                      "del hoplog.wai [entry]", "del hoplog.hol [entry]"}));
}

TEST_F(UsageLogTest, KeepFileOfACutOffRunIsDeletedBeforeTheCopy) {
  // Left by a run cut off after its join: the log without that run's entry. Should the copy
  // fail now, joining it would drop that entry from the log.
  files.files["C:\\LOGS\\Door.Log"] = "entry\r\nold";
  files.files["hoplog.hol"] = "old";
  commands.effect = [&](std::string_view line) {
    if (line == "del hoplog.hol") files.files.erase("hoplog.hol");
  };
  write();  // and the copy to hoplog.hol fails
  EXPECT_EQ(commands.lines, (std::vector<std::string>{
                                "del hoplog.hol",
                                "copy C:\\LOGS\\Door.Log hoplog.hol",
                                "del hoplog.wai [entry]",
                                "del hoplog.hol [entry]",
                            }));
}

TEST_F(UsageLogTest, CallerNamesStayOnTheirLine) {
  struct Case {
    CallerIdentity caller;
    const char* line;
  };
  for (const Case& c : {Case{{"JO\rHN", "sm\ni\x1Ath", "0", "N", 1}, "Used By: JO HN sm i th"},
                        Case{{"JOHN", "", "0", "N", 1}, "Used By: JOHN "},
                        Case{{"", "", "0", "N", 1}, "Used By:  "}}) {
    caller = c.caller;
    write();
    const std::string entry = files.files["hoplog.WAI"];
    EXPECT_NE(entry.find(std::string("\r\n") + c.line + "\r\n"), std::string::npos) << entry;
    EXPECT_EQ(std::count(entry.begin(), entry.end(), '\n'), 6) << entry;
  }
}

TEST_F(UsageLogTest, EntryFileFailureIsAFailureOfTheRunBeforeTheLogIsTouched) {
  for (bool at_open : {true, false}) {
    commands.lines.clear();
    if (at_open) {
      files.fail_open("hoplog.WAI", IoFailure::PermissionDenied);
    } else {
      files.fail_write("hoplog.WAI", IoFailure::DiskFull, 40);
    }
    EXPECT_THROW(write(), IoError);
    EXPECT_EQ(commands.lines, (std::vector<std::string>{"copy C:\\LOGS\\Door.Log hoplog.hol"}));
  }
}

}  // namespace
}  // namespace hopgate
