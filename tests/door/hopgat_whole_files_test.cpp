// The files the built hopgat writes, as a door reading them and a sysop's directory see them:
// a reader never finds a part of a file, a run ended by a signal at any moment leaves the old
// file or the new one, and planted links are followed only to a regular file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "tests/support/program_host.h"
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

const char kNewDropFile[] =
    "The Heron's Nest BBS!\r\nOrlin\r\nShoemaker\r\nCOM1\r\n2400  BAUD,N,8,1\r\n0\r\n"
    "JOHN\r\nsmith\r\nUnused, Line\r\n1\r\n20\r\n 45 \r\n";
const char kOldDropFile[] =
    "AN EARLIER BOARD\r\nSYSOP\r\nNAME\r\nCOM2\r\n9600 BAUD,N,8,1\r\n0\r\nANN\r\nlee\r\n"
    "Unused, Line\r\n0\r\n20\r\n 12 \r\n";

// The whole file by one open and reads to its end, as a door reads it; "<missing>" when the
// name opens nothing.
std::string read_as_a_door(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "<missing>";
  std::string bytes;
  char buffer[512];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

class HopgatWholeFilesTest : public ::testing::Test {
 protected:
  HopgatWholeFilesTest() {
    board.pcboard_dat.serial_device(line.designation() + ":");
    testing::write_sample_board(dir.path(), board);
  }

  // Puts the old drop file in place the way the test's own writer must: whole, by a rename.
  void put_old_drop_file() {
    dir.write("old.tmp", kOldDropFile);
    fs::rename(dir / "old.tmp", dir / "DORINFO1.DEF");
  }

  std::size_t temporaries() const {
    std::size_t found = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (entry.path().filename().string().starts_with(".hopgate-")) ++found;
    }
    return found;
  }

  testing::TempDir dir;
  testing::PtyPair line;
  testing::SampleBoard board;
};

TEST_F(HopgatWholeFilesTest, ReaderAlwaysFindsTheOldOrTheNewDropFile) {
  int stop[2];
  int counts[2];
  ASSERT_EQ(::pipe2(stop, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(counts, O_CLOEXEC), 0);
  put_old_drop_file();
  const std::string path = dir / "DORINFO1.DEF";
  const pid_t reader = ::fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    // The door's side: reads the drop file again and again until told to stop.
    ::close(stop[1]);
    ::close(counts[0]);
    std::array<long, 3> seen{};       // old, new, anything else
    pollfd told{stop[0], POLLIN, 0};  // the stop is the end of the pipe
    while (::poll(&told, 1, 0) == 0) {
      const std::string text = read_as_a_door(path);
      ++seen[text == kOldDropFile ? 0 : text == kNewDropFile ? 1 : 2];
    }
    const ssize_t written = ::write(counts[1], seen.data(), sizeof seen);
    ::_exit(written == static_cast<ssize_t>(sizeof seen) ? 0 : 1);
  }
  ::close(stop[0]);
  ::close(counts[1]);

  int runs = 0;
  // A start of Wine takes many times as long as a run of the POSIX program.
  const int all_runs = testing::kWindowsPrograms ? 50 : 100;
  const auto bound = Clock::now() + testing::kRoundsBound;
  while (runs < all_runs) {
    ASSERT_LT(Clock::now(), bound) << runs << " of " << all_runs << " runs within the bound";
    put_old_drop_file();
    ASSERT_EQ(testing::wait_status(testing::start_quiet(HOPGAT_PATH, dir.path())), 0);
    line.drain();
    ++runs;
  }
  ::close(stop[1]);
  std::array<long, 3> seen{};
  ASSERT_EQ(::read(counts[0], seen.data(), sizeof seen), static_cast<ssize_t>(sizeof seen));
  ::close(counts[0]);
  EXPECT_EQ(testing::wait_status(reader), 0);

  std::cout << runs << " runs; reads: old " << seen[0] << ", new " << seen[1] << ", other "
            << seen[2] << "\n";
  EXPECT_EQ(seen[2], 0) << "a read found neither the old nor the new drop file";
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
  EXPECT_EQ(temporaries(), 0U);
}

TEST_F(HopgatWholeFilesTest, SignalsAtAnyMomentLeaveTheOldOrTheNewDropFile) {
  std::vector<microseconds> took;
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    ASSERT_EQ(testing::wait_status(testing::start_quiet(HOPGAT_PATH, dir.path())), 0);
    took.push_back(std::chrono::duration_cast<microseconds>(Clock::now() - start));
    line.drain();
  }
  std::sort(took.begin(), took.end());
  std::mt19937 random(20261222);
  std::uniform_int_distribution<long> delay(0, took[2].count() * 6 / 5);
  // A Windows program has no signals: it is ended from outside by TerminateProcess, which is
  // what SIGKILL does to the Wine process that runs it.
  const std::vector<int> signals = testing::kWindowsPrograms
                                       ? std::vector<int>{SIGKILL}
                                       : std::vector<int>{SIGTERM, SIGHUP, SIGINT, SIGKILL};
  std::uniform_int_distribution<std::size_t> which(0, signals.size() - 1);

  int runs = 0, ended_by_signal = 0, old_files = 0, new_files = 0, left = 0;
  const int all_runs = testing::kWindowsPrograms ? 100 : 200;
  const auto bound = Clock::now() + testing::kRoundsBound;
  while (runs < all_runs) {
    ASSERT_LT(Clock::now(), bound) << runs << " of " << all_runs << " runs within the bound";
    put_old_drop_file();
    const pid_t pid = testing::start_quiet(HOPGAT_PATH, dir.path());
    std::this_thread::sleep_for(microseconds(delay(random)));
    const int signal = signals[which(random)];
    ::kill(pid, signal);
    const int status = testing::wait_status(pid);
    line.drain();
    ++runs;
    ASSERT_TRUE(status == -1 || status == 0) << "run " << runs << ": status " << status;
    if (status == -1) ++ended_by_signal;
    const std::string text = dir.read("DORINFO1.DEF");
    ASSERT_TRUE(text == kOldDropFile || text == kNewDropFile)
        << "run " << runs << ", signal " << signal << ": " << text.size() << " bytes";
    ++(text == kOldDropFile ? old_files : new_files);
    if (temporaries() > 0) ++left;
    EXPECT_FALSE(dir.exists("HOPGAT.ERR"));
  }
  // The next clean run removes what the killed ones left.
  ASSERT_EQ(testing::wait_status(testing::start_quiet(HOPGAT_PATH, dir.path())), 0);
  line.drain();
  EXPECT_EQ(dir.read("DORINFO1.DEF"), kNewDropFile);
  EXPECT_EQ(temporaries(), 0U);

  std::cout << runs << " runs (clean run " << took[2].count() << " us): " << ended_by_signal
            << " ended by a signal, old file " << old_files << ", new file " << new_files
            << ", temporary left " << left << "\n";
  EXPECT_GT(ended_by_signal, 0);
  EXPECT_GT(old_files, 0);
  EXPECT_GT(new_files, 0);
}

// What is planted where the door writes one of its files.
enum class Plant { LinkToOutsideFile, DanglingLink, LinkToDirectory };

struct PlantedCase {
  const char* name;  // short, stable
  const char* file;  // the file planted, as the door names it
  Plant plant;
  // The door directory made into one where hopgat writes `file`.
  std::function<void(testing::TempDir&)> prepare;
  std::set<int> statuses;  // what the run may end with
};

void PrintTo(const PlantedCase& planted, std::ostream* out) { *out << planted.name; }

void for_crash_report(testing::TempDir& dir) { fs::remove(dir / "BOARDID.CFG"); }

class HopgatPlantedLinkTest : public ::testing::TestWithParam<PlantedCase> {};

TEST_P(HopgatPlantedLinkTest, LinkIsFollowedOnlyToARegularFile) {
  HOPGATE_POSIX_PROGRAMS_ONLY(
      "Wine shows a host symbolic link as the file or directory it leads to, and makes no "
      "Windows link (reparse point) of its own");
  const PlantedCase& c = GetParam();
  testing::TempDir dir;
  testing::TempDir outside;
  testing::PtyPair line;
  testing::SampleBoard board;
  board.pcboard_dat.serial_device(line.designation() + ":");
  board.log_answer = "Y";
  testing::write_sample_board(dir.path(), board);
  if (c.prepare) c.prepare(dir);
  outside.write("kept", "the sysop's file elsewhere\r\n");
  outside.make_dir("folder");
  const std::string link = dir / c.file;
  switch (c.plant) {
    case Plant::LinkToOutsideFile:
      fs::create_symlink(outside / "kept", link);
      break;
    case Plant::DanglingLink:
      fs::create_symlink(outside / "none", link);
      break;
    case Plant::LinkToDirectory:
      fs::create_symlink(outside / "folder", link);
      break;
  }

  const testing::ProgramResult result = testing::run_program(HOPGAT_PATH, dir.path());
  EXPECT_TRUE(c.statuses.contains(result.exit_status)) << "status " << result.exit_status << "\n"
                                                       << result.out << result.err;
  EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
  // Nothing created through a link that leads nowhere or to a directory.
  EXPECT_FALSE(outside.exists("none"));
  EXPECT_TRUE(fs::is_empty(outside / "folder"));
  const std::string kept = outside.read("kept");
  if (c.plant == Plant::LinkToOutsideFile) {
    // The sysop meant this link: the file it leads to is replaced, in its own directory.
    EXPECT_NE(kept, "the sysop's file elsewhere\r\n");
    EXPECT_EQ(fs::read_symlink(link), outside / "kept");
    const std::string file = c.file;
    if (file == "DORINFO1.DEF") {
      EXPECT_EQ(kept, kNewDropFile);
    } else if (file == "HOPGAT.ERR") {
      EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 16) << kept;
    } else {
      EXPECT_TRUE(kept.ends_with("Used By: JOHN smith\r\n" + std::string(36, '*') +
                                 "\r\nthe sysop's file elsewhere\r\n"))
          << kept;
    }
  } else {
    EXPECT_EQ(kept, "the sysop's file elsewhere\r\n");
  }
  if (std::string(c.file) == "HOPGAT.ERR" && c.plant != Plant::LinkToOutsideFile) {
    EXPECT_NE(result.out.find("HOPGAT.ERR could not be written: "), std::string::npos)
        << result.out;
  }
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".hopgate-")) << entry.path();
  }
  for (const auto& entry : fs::directory_iterator(outside.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".hopgate-")) << entry.path();
  }
}

// A failing drop file ends in the crash report (1); a crash report that cannot be written
// ends with 2; the log is written after the drop file is complete (0, or 3 when no entry
// could be made).
INSTANTIATE_TEST_SUITE_P(
    Table, HopgatPlantedLinkTest,
    ::testing::Values(
        PlantedCase{"DropFileToOutside", "DORINFO1.DEF", Plant::LinkToOutsideFile, {}, {0}},
        PlantedCase{"DropFileDangling", "DORINFO1.DEF", Plant::DanglingLink, {}, {1}},
        PlantedCase{"DropFileToDirectory", "DORINFO1.DEF", Plant::LinkToDirectory, {}, {1}},
        PlantedCase{
            "ReportToOutside", "HOPGAT.ERR", Plant::LinkToOutsideFile, for_crash_report, {1}},
        PlantedCase{"ReportDangling", "HOPGAT.ERR", Plant::DanglingLink, for_crash_report, {2}},
        PlantedCase{
            "ReportToDirectory", "HOPGAT.ERR", Plant::LinkToDirectory, for_crash_report, {2}},
        PlantedCase{"LogToOutside", "HOPGAT.LOG", Plant::LinkToOutsideFile, {}, {0}},
        PlantedCase{"LogDangling", "HOPGAT.LOG", Plant::DanglingLink, {}, {0, 3}},
        PlantedCase{"LogToDirectory", "HOPGAT.LOG", Plant::LinkToDirectory, {}, {0, 3}}),
    [](const ::testing::TestParamInfo<PlantedCase>& param_info) {
      return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace hopgate
