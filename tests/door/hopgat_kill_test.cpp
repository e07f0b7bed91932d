// The built hopgat killed with SIGKILL at random moments of logging runs on a log of some
// megabytes: the log is always the old one or the old one under one new entry.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <random>
#include <regex>
#include <thread>

#include "tests/support/pty.h"
#include "tests/support/rounds.h"
#include "tests/support/run_program.h"
#include "tests/support/sample_board.h"
#include "tests/support/temp_dir.h"

namespace hopgate {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

const std::regex kEntry(
    "\\*{36}\r\nProgram Used:\r\nTime: [0-9]{2}:[0-9]{2}:[0-9]{2}\r\n"
    "Date: [0-9]{2}-[0-9]{2}-[0-9]{4}\r\nUsed By: JOHN smith\r\n\\*{36}\r\n");
constexpr std::size_t kEntrySize = 38 + 15 + 16 + 18 + 21 + 38;
constexpr std::size_t kLogSize = std::size_t{4} << 20;

// A log of some megabytes of older entries and odd bytes, so that a copy of it takes long
// enough for some kills to land inside it.
std::string big_log() {
  std::string log;
  log.reserve(kLogSize);
  std::mt19937 bytes(7);
  while (log.size() < kLogSize) {
    log += "an older entry\r\n";
    for (int i = 0; i < 240; ++i) log.push_back(static_cast<char>(bytes() & 0xFF));
  }
  return log;
}

class HopgatKillTest : public ::testing::Test {
 protected:
  HopgatKillTest() {
    board.pcboard_dat.serial_device(line.designation() + ":");
    board.log_answer = "Y";
    testing::write_sample_board(dir.path(), board);
    dir.write("HOPGAT.LOG", big_log());
  }

  // Runs hopgat to its end; gives how long it took.
  microseconds clean_run() {
    const auto start = Clock::now();
    EXPECT_EQ(testing::wait_status(testing::start_quiet(HOPGAT_PATH, dir.path())), 0);
    const auto took = std::chrono::duration_cast<microseconds>(Clock::now() - start);
    line.drain();
    return took;
  }

  // Whether `log` is `old` under exactly one new entry.
  static bool entry_over(const std::string& log, const std::string& old) {
    return log.size() == old.size() + kEntrySize &&
           std::regex_match(log.substr(0, kEntrySize), kEntry) &&
           log.compare(kEntrySize, std::string::npos, old) == 0;
  }

  // Files a replacement left behind, removed so that they cannot pile up on the disk.
  std::size_t take_temporary_files() {
    std::size_t found = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (entry.path().filename().string().find(".hopgate-") != std::string::npos) {
        ++found;
        fs::remove(entry.path());
      }
    }
    return found;
  }

  testing::TempDir dir;
  testing::PtyPair line;
  testing::SampleBoard board;
};

TEST_F(HopgatKillTest, KilledRunsLeaveTheOldLogOrTheOldLogUnderTheEntry) {
  // How long a whole run takes here; kills are spread over a little more than that.
  std::vector<microseconds> took;
  for (int i = 0; i < 5; ++i) took.push_back(clean_run());
  std::sort(took.begin(), took.end());
  const microseconds run_time = took[took.size() / 2];

  std::mt19937 random(20240307);
  std::uniform_int_distribution<long> delay(0, run_time.count() * 6 / 5);
  constexpr int kRuns = 200;
  const auto bound = Clock::now() + testing::kRoundsBound;

  int runs = 0, killed = 0, old_logs = 0, new_logs = 0, mid_copy = 0, working_files_left = 0;
  std::string log = dir.read("HOPGAT.LOG");
  while (runs < kRuns) {
    ASSERT_LT(Clock::now(), bound) << runs << " of " << kRuns << " runs within the bound";
    const std::string before = log;
    const pid_t pid = testing::start_quiet(HOPGAT_PATH, dir.path());
    std::this_thread::sleep_for(microseconds(delay(random)));
    ::kill(pid, SIGKILL);
    const int status = testing::wait_status(pid);
    line.drain();
    ++runs;
    if (status == -1) ++killed;
    ASSERT_TRUE(status == -1 || status == 0) << status;

    log = dir.read("HOPGAT.LOG");
    if (log == before) {
      ++old_logs;
    } else {
      ASSERT_TRUE(entry_over(log, before))
          << "run " << runs << ": log of " << log.size() << " bytes, was " << before.size();
      ++new_logs;
    }
    if (take_temporary_files() > 0) ++mid_copy;
    if (dir.exists("hoplog.hol") || dir.exists("hoplog.WAI")) ++working_files_left;

    // Now and then a run that is not killed: it puts its entry over whatever the log holds.
    if (runs % 25 == 0) {
      clean_run();
      const std::string whole = dir.read("HOPGAT.LOG");
      ASSERT_TRUE(entry_over(whole, log)) << "unkilled run after run " << runs;
      EXPECT_FALSE(dir.exists("hoplog.hol"));
      EXPECT_FALSE(dir.exists("hoplog.WAI"));
      log = whole;
    }
  }
  clean_run();
  EXPECT_TRUE(entry_over(dir.read("HOPGAT.LOG"), log));
  EXPECT_EQ(take_temporary_files(), 0U);
  EXPECT_FALSE(dir.exists("hoplog.hol"));
  EXPECT_FALSE(dir.exists("hoplog.WAI"));

  std::cout << runs << " runs (clean run " << run_time.count() << " us): " << killed
            << " killed, log old " << old_logs << ", log with entry " << new_logs
            << ", killed inside a copy (replacement left) " << mid_copy << ", working files left "
            << working_files_left << "\n";
  EXPECT_GT(killed, 0);
  EXPECT_GT(old_logs, 0);
  EXPECT_GT(new_logs, 0);
}

}  // namespace
}  // namespace hopgate
