#include "door/usage_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "host/io_failure.h"
#include "tests/support/fake_console.h"
#include "tests/support/fake_reporting.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/memory_file_locks.h"
#include "tests/support/memory_file_operations.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/recording_error_lines.h"

namespace hopgate {
namespace {

// Records the command lines, noting whether the entry file was there and whether the log's
// lock was held when each one ran.
class RecordingCommands : public CommandRunner {
 public:
  RecordingCommands(testing::MemoryFileSystem& files, testing::RecordingFileLocks& locks)
      : files_(files), locks_(locks) {}
  std::vector<std::string> lines;
  std::function<bool(std::string_view)> effect = [](std::string_view) { return true; };

  bool run_command(std::string_view line) override {
    lines.push_back(std::string(line) + (files_.files.count(kLogEntryFileName) ? " [entry]" : "") +
                    (locks_.held ? "" : " [NOT LOCKED]"));
    return effect(line);
  }
  void use_pinned(std::string_view name, PinnedFile* file) override {
    pinned.push_back(file != nullptr ? std::string(name) : "none");
  }
  std::vector<std::string> pinned;

 private:
  testing::MemoryFileSystem& files_;
  testing::RecordingFileLocks& locks_;
};

class UsageLogTest : public ::testing::Test {
 protected:
  LogOutcome write() { return write_usage_log(platform, setup, caller); }

  testing::MemoryFileSystem files;
  testing::MemoryFileOperations replacements{files};
  testing::MemoryFileInspector inspector{files};
  testing::RecordingFileLocks locks;
  RecordingCommands commands{files, locks};
  testing::RecordingScreen screen;
  testing::RecordingErrorLines errors;
  LogMessages messages{screen, errors};
  testing::FixedClock clock;
  testing::TableHostNames names;
  UsageLogPlatform platform{files,    replacements, inspector, locks,
                            commands, messages,     clock,     names};
  DoorSetup setup{
      "C:\\PCB\\PCBOARD.SYS", "C:\\PCB\\PCBOARD.DAT", "2400", "C:\\LOGS\\Door.Log", "Y", {}};
  CallerIdentity caller{"JOHN", "smith", "2400 ", "Y", 45};
};

const char kStars[] = "************************************";

// The command lines of a run that makes its entry, each marked as RecordingCommands marks it.
const std::vector<std::string> kWholeRun{
    "copy C:\\LOGS\\Door.Log hoplog.hol",
    "copy hoplog.wait+hoplog.hol C:\\LOGS\\Door.Log [entry]",
    "del hoplog.wai [entry]",
    "del hoplog.hol [entry]",
};
// Those of a run whose log did not reach the keep file: no join.
const std::vector<std::string> kRunWithoutJoin{"copy C:\\LOGS\\Door.Log hoplog.hol",
                                               "del hoplog.wai [entry]", "del hoplog.hol [entry]"};

TEST_F(UsageLogTest, WritesTheEntryBetweenTheExactCommandLinesUnderTheLock) {
  // The copy to the keep file works, as on a board with a log.
  files.files["C:\\LOGS\\Door.Log"] = "old";
  commands.effect = [&](std::string_view line) {
    if (line.starts_with("copy C:")) files.files["hoplog.hol"] = "old";
    return true;
  };
  EXPECT_EQ(write(), LogOutcome::Made);
  EXPECT_EQ(commands.lines, kWholeRun);
  EXPECT_EQ(files.files["hoplog.WAI"], std::string(kStars) +
                                           "\r\nProgram Used:\r\nTime: 09:05:03\r\n"
                                           "Date: 03-07-2024\r\nUsed By: JOHN smith\r\n" +
                                           kStars + "\r\n");
  EXPECT_EQ(clock.readings, 1);
  EXPECT_EQ(locks.log,
            (std::vector<std::string>{"lock C:\\LOGS\\Door.Log hoplog.lck 30000ms", "unlock"}));
  EXPECT_TRUE(screen.lines().empty());
  EXPECT_TRUE(errors.lines.empty());
}

// The join leaves the flush of the log's directory to the pin, and the other nodes need not
// wait for it: it comes once the lock is let go. When it fails the sysop is told as of the
// join, and the entry counts as missed though the new log stands.
TEST_F(UsageLogTest, LogsDirectoryIsFlushedAfterTheLockIsLetGoAndAFailedFlushIsTold) {
  std::vector<bool> held_at_flush;
  replacements.on_directory_flush = [&] { held_at_flush.push_back(locks.held); };
  EXPECT_EQ(write(), LogOutcome::Made);
  EXPECT_EQ(held_at_flush, std::vector<bool>{false});
  EXPECT_EQ(replacements.log.back(), "flush pinned C:\\LOGS\\Door.Log");
  EXPECT_TRUE(screen.lines().empty());

  names.files["C:\\LOGS\\Door.Log"] = "/LOGS/Door.Log";
  replacements.fail_directory_flush("C:\\LOGS\\Door.Log", IoFailure::DiskMediaError);
  EXPECT_EQ(write(), LogOutcome::Missed);
  EXPECT_EQ(held_at_flush, (std::vector<bool>{false, false}));
  EXPECT_EQ(screen.lines(),
            (std::vector<std::string>{"Usage log not safe on the disk yet: Disk media error (72): "
                                      "C:\\LOGS\\Door.Log (/LOGS/Door.Log), writing to the disk "
                                      "the directory of the usage log named on line 4 of "
                                      "HOPGAT.DAT"}));
}

TEST_F(UsageLogTest, LockIsTakenForTheNameTheCommandsUse) {
  setup.log_file_name = "USAGE.TEXT";
  platform.lock_wait = std::chrono::milliseconds(250);
  write();
  EXPECT_EQ(locks.log.front(), "lock USAGE.TEX hoplog.lck 250ms");
}

TEST_F(UsageLogTest, FirstUseJoinsAlthoughNoKeepFileWasMade) {
  EXPECT_EQ(write(), LogOutcome::Made);
  ASSERT_EQ(commands.lines.size(), 4U);
  EXPECT_EQ(commands.lines[1], "copy hoplog.wait+hoplog.hol C:\\LOGS\\Door.Log [entry]");
}

TEST_F(UsageLogTest, LogThatDidNotReachTheKeepFileIsNotReplaced) {
  files.files["C:\\LOGS\\Door.Log"] = "old";
  commands.effect = [](std::string_view line) { return !line.starts_with("copy C:"); };
  EXPECT_EQ(write(), LogOutcome::Missed);
  EXPECT_EQ(commands.lines, kRunWithoutJoin);
}

TEST_F(UsageLogTest, AnyFailedCommandMissesTheEntry) {
  for (const char* failing : {"copy hoplog.wait", "del hoplog.wai", "del hoplog.hol"}) {
    commands.lines.clear();
    files.files.clear();
    commands.effect = [&](std::string_view line) { return !line.starts_with(failing); };
    EXPECT_EQ(write(), LogOutcome::Missed) << failing;
    EXPECT_EQ(commands.lines.size(), 4U) << failing << ": the later commands still run";
  }
}

TEST_F(UsageLogTest, WorkingFilesOfACutOffRunAreDeletedFirst) {
  // Left by a run cut off after its join: the log without that run's entry. Should the copy
  // fail now, joining it would drop that entry from the log.
  files.files["C:\\LOGS\\Door.Log"] = "entry\r\nold";
  files.files["hoplog.hol"] = "old";
  files.files["hoplog.WAI"] = "entry\r\n";
  commands.effect = [&](std::string_view line) {
    if (line == "del hoplog.hol") files.files.erase("hoplog.hol");
    if (line == "del hoplog.wai") files.files.erase("hoplog.WAI");
    return !line.starts_with("copy C:");  // and the copy to hoplog.hol fails
  };
  EXPECT_EQ(write(), LogOutcome::Missed);
  EXPECT_EQ(commands.lines, (std::vector<std::string>{
                                "del hoplog.hol [entry]",
                                "del hoplog.wai [entry]",
                                "copy C:\\LOGS\\Door.Log hoplog.hol",
                                "del hoplog.wai [entry]",
                                "del hoplog.hol",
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
    files.files.clear();
    // Armed once the working files have been looked for.
    commands.effect = [&](std::string_view line) {
      if (!line.starts_with("copy C:")) return true;
      if (at_open) {
        replacements.fail_replace("hoplog.WAI", IoFailure::PermissionDenied);
      } else {
        replacements.fail_writing_after(40, IoFailure::DiskFull);
      }
      return true;
    };
    EXPECT_THROW(write(), IoError);
    EXPECT_EQ(commands.lines, (std::vector<std::string>{"copy C:\\LOGS\\Door.Log hoplog.hol"}));
    EXPECT_FALSE(locks.held);
    EXPECT_EQ(locks.log.back(), "unlock");
  }
}

TEST_F(UsageLogTest, NoEntryWithoutTheLogNameAndTheLockAndTheSysopIsTold) {
  struct Case {
    const char* log_name;
    FileKind kind;
    testing::RecordingFileLocks::Answer answer;
    const char* message;
  };
  using Answer = testing::RecordingFileLocks::Answer;
  // Every line names the file as the setup names it and, beside it, its host path.
  names.files = {{"hoplog.lck", "/door/hoplog.lck"},
                 {"C:\\LOGS\\Door.Log", "/LOGS/Door.Log"},
                 {"a+b.log", "/door/a+b.log"},
                 {"HOPGAT.DAT", "/door/HOPGAT.DAT"}};
  for (const Case& c : {
           Case{"C:\\LOGS\\Door.Log", FileKind::Fifo, Answer::Grant,
                "Usage log refused, no entry made: Path/File access error (75): "
                "C:\\LOGS\\Door.Log (/LOGS/Door.Log), looking at the usage log named on line 4 "
                "of HOPGAT.DAT: a FIFO, not a regular file"},
           Case{"a+b.log", FileKind::Regular, Answer::Grant,
                "Usage log refused, no entry made: Bad file name (64): a+b.log (/door/a+b.log), "
                "looking at the usage log named on line 4 of HOPGAT.DAT: a +, which the log's "
                "command lines cannot carry"},
           Case{"HOPGAT.DAT", FileKind::Regular, Answer::Grant,
                "Usage log refused, no entry made: Path/File access error (75): HOPGAT.DAT "
                "(/door/HOPGAT.DAT), looking at the usage log named on line 4 of HOPGAT.DAT: the "
                "door's own file HOPGAT.DAT"},
           Case{"C:\\LOGS\\Door.Log", FileKind::Regular, Answer::Busy,
                "Usage log busy, no entry made: C:\\LOGS\\Door.Log (/LOGS/Door.Log) was held by "
                "another run for 30 seconds, taking the lock file hoplog.lck beside the usage log "
                "named on line 4 of HOPGAT.DAT"},
           Case{"C:\\LOGS\\Door.Log", FileKind::Regular, Answer::Fail,
                "Usage log not written, no entry made: Permission denied (70): hoplog.lck "
                "(/door/hoplog.lck), taking the lock file hoplog.lck beside the usage log named "
                "on line 4 of HOPGAT.DAT"},
       }) {
    SCOPED_TRACE(c.message);
    commands.lines.clear();
    screen.events.clear();
    errors.lines.clear();
    setup.log_file_name = c.log_name;
    inspector.kinds[c.log_name] = c.kind;
    locks.answer = c.answer;
    EXPECT_EQ(write(), LogOutcome::Missed);
    EXPECT_TRUE(commands.lines.empty());
    EXPECT_EQ(files.files.count("hoplog.WAI"), 0U);
    EXPECT_EQ(screen.lines(), (std::vector<std::string>{c.message}));
    EXPECT_EQ(errors.lines, (std::vector<std::string>{std::string("hopgat: ") + c.message}));
    EXPECT_FALSE(locks.held);
    inspector.kinds.clear();
  }
}

// Another node may replace the log while this run waits for the lock: what the name holds
// once the lock is had is checked again, and a refusal then says so.
TEST_F(UsageLogTest, LogThatBecameAFifoWhileTheLockWasAwaitedIsRefusedAsLookedAtAgain) {
  names.files["C:\\LOGS\\Door.Log"] = "/LOGS/Door.Log";
  files.files["C:\\LOGS\\Door.Log"] = "old";
  replacements.find_on_look_again("C:\\LOGS\\Door.Log", FileKind::Fifo);
  EXPECT_EQ(write(), LogOutcome::Missed);
  EXPECT_TRUE(commands.lines.empty());
  EXPECT_EQ(files.files, (std::map<std::string, std::string>{{"C:\\LOGS\\Door.Log", "old"}}));
  const std::string told =
      "Usage log refused, no entry made: Path/File access error (75): C:\\LOGS\\Door.Log "
      "(/LOGS/Door.Log), looking again, under its lock, at the usage log named on line 4 of "
      "HOPGAT.DAT: a FIFO, not a regular file";
  EXPECT_EQ(screen.lines(), (std::vector<std::string>{told}));
  EXPECT_EQ(errors.lines, (std::vector<std::string>{"hopgat: " + told}));
  EXPECT_FALSE(locks.held);
}

TEST_F(UsageLogTest, BusyLockIsToldWithItsBoundInWholeSeconds) {
  locks.answer = testing::RecordingFileLocks::Answer::Busy;
  for (const auto& [wait, said] : std::vector<std::pair<std::chrono::milliseconds, std::string>>{
           {std::chrono::milliseconds(1000), "1 second"},
           {std::chrono::milliseconds(1999), "1 second"},
           {std::chrono::milliseconds(2000), "2 seconds"}}) {
    screen.events.clear();
    platform.lock_wait = wait;
    EXPECT_EQ(write(), LogOutcome::Missed);
    EXPECT_EQ(screen.lines(),
              (std::vector<std::string>{"Usage log busy, no entry made: C:\\LOGS\\Door.Log was "
                                        "held by another run for " +
                                        said +
                                        ", taking the lock file hoplog.lck beside the usage "
                                        "log named on line 4 of HOPGAT.DAT"}));
  }
}

// A log that its pin under the lock finds missing is a first use; a reading of the log by its
// name, which would fail here, plays no part.
TEST_F(UsageLogTest, FirstUseIsToldByTheLogsPinNotByReadingIt) {
  files.fail_open("C:\\LOGS\\Door.Log", IoFailure::PathNotFound);
  EXPECT_EQ(write(), LogOutcome::Made);
  EXPECT_EQ(commands.lines, kWholeRun);
  // Whether the log is there comes from its pin: it is never read by its name.
  EXPECT_EQ(files.log, (std::vector<std::string>{"read hoplog.hol"}));
}

// A keep file that is not there, however the host says so (no such file, or no such
// directory, as when the door directory went away), did not get the log's copy: a log that is
// there is left as it was rather than replaced by the entry alone.
TEST_F(UsageLogTest, KeepFileNotFoundLeavesALogThatIsThereAsItWas) {
  for (const IoFailure not_found : {IoFailure::FileNotFound, IoFailure::PathNotFound}) {
    SCOPED_TRACE(IoError(not_found, "hoplog.hol").what());
    files.files = {{"C:\\LOGS\\Door.Log", "old"}};
    files.fail_open("hoplog.hol", not_found);
    commands.lines.clear();
    EXPECT_EQ(write(), LogOutcome::Missed);
    EXPECT_EQ(commands.lines, kRunWithoutJoin);
    EXPECT_EQ(files.files["C:\\LOGS\\Door.Log"], "old");
  }
}

// The log is pinned under the lock and handed to the commands for their run. When its entry
// holds another file by the copy or by the join, the log is refused and the working files
// are still removed.
TEST_F(UsageLogTest, LogIsPinnedForTheCommandsAndRefusedWhenItChanges) {
  names.files["C:\\LOGS\\Door.Log"] = "/LOGS/Door.Log";
  for (const char* changed_at : {"", "copy C:", "copy hoplog.wait"}) {
    SCOPED_TRACE(changed_at);
    commands.lines.clear();
    commands.pinned.clear();
    screen.events.clear();
    replacements.log.clear();
    files.files = {{"C:\\LOGS\\Door.Log", "old"}};
    commands.effect = [&](std::string_view line) {
      if (*changed_at != '\0' && line.starts_with(changed_at)) {
        throw PinnedFileChanged("C:\\LOGS\\Door.Log");
      }
      if (line.starts_with("copy C:")) files.files["hoplog.hol"] = "old";
      if (line == "del hoplog.wai") files.files.erase("hoplog.WAI");
      if (line == "del hoplog.hol") files.files.erase("hoplog.hol");
      return true;
    };
    const LogOutcome outcome = write();
    EXPECT_EQ(replacements.log.front(), "pin C:\\LOGS\\Door.Log");
    EXPECT_EQ(commands.pinned, (std::vector<std::string>{"C:\\LOGS\\Door.Log", "none"}));
    if (*changed_at == '\0') {
      EXPECT_EQ(outcome, LogOutcome::Made);
      continue;
    }
    EXPECT_EQ(outcome, LogOutcome::Missed);
    const bool at_copy = std::string(changed_at) == "copy C:";
    EXPECT_EQ(commands.lines, at_copy
                                  ? (std::vector<std::string>{"copy C:\\LOGS\\Door.Log hoplog.hol",
                                                              "del hoplog.wai", "del hoplog.hol"})
                                  : (std::vector<std::string>{
                                        "copy C:\\LOGS\\Door.Log hoplog.hol",
                                        "copy hoplog.wait+hoplog.hol C:\\LOGS\\Door.Log [entry]",
                                        "del hoplog.wai [entry]", "del hoplog.hol"}));
    EXPECT_EQ(files.files, (std::map<std::string, std::string>{{"C:\\LOGS\\Door.Log", "old"}}));
    EXPECT_EQ(screen.lines(),
              (std::vector<std::string>{"Usage log refused, no entry made: Path/File access "
                                        "error (75): C:\\LOGS\\Door.Log (/LOGS/Door.Log), "
                                        "replacing the usage log named on line 4 of HOPGAT.DAT: "
                                        "another file than the one checked is there now"}));
  }
}

TEST_F(UsageLogTest, OtherAnswersDoNothing) {
  for (const char* answer : {"N", "n", "", "yes"}) {
    setup.log_answer = answer;
    EXPECT_EQ(write(), LogOutcome::NotAsked);
  }
  EXPECT_TRUE(commands.lines.empty());
  EXPECT_TRUE(locks.log.empty());
  EXPECT_TRUE(files.files.empty());
}

}  // namespace
}  // namespace hopgate
