// The save of the built hopinst as a sysop meets it: the terminal closing (SIGHUP) at random
// moments, planted links in place of the setup files, answers from a file whose last line has
// no line end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "tests/support/pcboard_dat_builder.h"
#include "tests/support/program_host.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/traced_calls.h"

namespace hopgate {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

// The answers of one installation, from a file: the sysop's first name and the first board
// word carry `tag`, so that every saved pair tells which run wrote it.
std::string answers(const std::string& tag, bool last_line_end = true) {
  return "\nPCB\\PCBOARD.DAT\n\n\nN\nW" + tag + "\n\n\nF" + tag + "\n\n\nS" +
         (last_line_end ? "\n" : "");
}

std::string door_setup(const std::string& tag) {
  return "C:\\PCB\\PCBOARD.SYS\r\nPCB\\PCBOARD.DAT\r\n2400\r\nHOPGAT.LOG\r\nN\r\nW" + tag +
         "\r\n\r\n\r\n";
}

std::string board_identity(const std::string& tag) {
  return "The Heron's Nest BBS!\r\nF" + tag + "\r\n\r\nCOM1\r\n";
}

std::set<std::string> names_in(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

class HopinstSaveTest : public ::testing::Test {
 protected:
  HopinstSaveTest() {
    dir.make_dir("PCB");
    dir.write("PCB/PCBOARD.DAT", testing::PcbDatBuilder().text());
  }

  testing::ProgramResult install(const std::string& typed) {
    return testing::run_program(HOPINST_PATH, dir.path(), typed);
  }

  // Starts hopinst in the door directory with `in` as its input and `out` as its screen.
  pid_t start(const std::string& in, const std::string& out) const {
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
      const int in_fd = ::open(in.c_str(), O_RDONLY);
      const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (in_fd < 0 || out_fd < 0 || ::dup2(in_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 ||
          ::dup2(out_fd, 2) < 0 || ::chdir(dir.path().c_str()) != 0) {
        ::_exit(126);
      }
      ::execl(HOPINST_PATH, HOPINST_PATH, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  }

  static int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return -2;
    }
    if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGHUP ? -1 : -3;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
  }

  testing::TempDir dir;
  testing::TempDir scratch;  // the runs' input and screen files, outside the door directory
};

TEST_F(HopinstSaveTest, HangUpAtAnyMomentLeavesTheOldPairOrTheNewOneNeverAMix) {
  const std::string in = scratch / "in";
  const std::string out = scratch / "out";
  // The first pair, and how long a whole run takes here.
  std::vector<long> took;
  for (int i = 0; i < 5; ++i) {
    testing::write_host_file(in, answers("0"));
    const auto begin = Clock::now();
    ASSERT_EQ(wait_for(start(in, out)), 0) << testing::read_host_file(out);
    took.push_back(std::chrono::duration_cast<microseconds>(Clock::now() - begin).count());
  }
  std::sort(took.begin(), took.end());
  const long run_time = took[took.size() / 2];
  ASSERT_EQ(dir.read("hopgat.dat"), door_setup("0"));

  std::mt19937 random(20261222);
  std::uniform_int_distribution<long> delay(0, run_time * 6 / 5);
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  constexpr int kMaxRuns = 600;
  int runs = 0, killed = 0, old_pairs = 0, new_pairs = 0;
  std::string saved = "0";
  while (runs < kMaxRuns && Clock::now() < deadline) {
    const std::string tag = std::to_string(++runs);
    testing::write_host_file(in, answers(tag));
    const pid_t pid = start(in, out);
    std::this_thread::sleep_for(microseconds(delay(random)));
    ::kill(pid, SIGHUP);
    const int status = wait_for(pid);
    ASSERT_TRUE(status == -1 || status == 0) << "run " << runs << ": " << status;
    if (status == -1) ++killed;

    const std::string setup = dir.read("hopgat.dat");
    const std::string board = dir.read("BOARDID.CFG");
    if (setup == door_setup(saved) && board == board_identity(saved)) {
      ++old_pairs;
    } else {
      ASSERT_EQ(setup, door_setup(tag)) << "run " << runs << " (before it: " << saved << ")";
      ASSERT_EQ(board, board_identity(tag)) << "run " << runs << " (before it: " << saved << ")";
      ++new_pairs;
      saved = tag;
    }
    ASSERT_EQ(names_in(dir.path()), (std::set<std::string>{"BOARDID.CFG", "PCB", "hopgat.dat"}))
        << "run " << runs;
  }
  std::cout << runs << " runs (clean run " << run_time << " us): " << killed
            << " hung up, old pair " << old_pairs << ", new pair " << new_pairs << "\n";
  EXPECT_GE(runs, 100);
  EXPECT_GT(killed, 0);
  EXPECT_GT(old_pairs, 0);
  EXPECT_GT(new_pairs, 0);
}

// What stands in the door directory in place of one of the setup files.
enum class Planted { LinkToFile, DanglingLink, LinkToDirectory, LinkToFifo, LinkToDevice };

struct PlantedCase {
  const char* name;  // the setup file planted
  Planted planted;
};

std::string case_name(const PlantedCase& c) {
  std::string name = c.name[0] == 'h' ? "Setup" : "BoardId";
  switch (c.planted) {
    case Planted::LinkToFile:
      return name + "LinkToFile";
    case Planted::DanglingLink:
      return name + "DanglingLink";
    case Planted::LinkToDirectory:
      return name + "LinkToDirectory";
    case Planted::LinkToFifo:
      return name + "LinkToFifo";
    case Planted::LinkToDevice:
      return name + "LinkToDevice";
  }
  return name;
}

class HopinstPlantedTest : public HopinstSaveTest,
                           public ::testing::WithParamInterface<PlantedCase> {
 protected:
  testing::TempDir elsewhere;  // where the links lead
};

// A link to a regular file is followed and that file replaced, the link kept; any other link
// fails the save before anything is put in place: both earlier files stay, and nothing is
// created through the link.
TEST_P(HopinstPlantedTest, LinkToARegularFileIsFollowedAnyOtherFailsTheWholeSave) {
  const PlantedCase& c = GetParam();
  const std::string other = std::string(c.name) == "hopgat.dat" ? "BOARDID.CFG" : "hopgat.dat";
  dir.write(other, "earlier other\r\n");
  const std::string target = elsewhere / "target";
  switch (c.planted) {
    case Planted::LinkToFile:
      elsewhere.write("target", "earlier linked\r\n");
      break;
    case Planted::DanglingLink:
      break;
    case Planted::LinkToDirectory:
      elsewhere.make_dir("target");
      break;
    case Planted::LinkToFifo:
      ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
      break;
    case Planted::LinkToDevice:
      break;
  }
  fs::create_symlink(c.planted == Planted::LinkToDevice ? "/dev/null" : target, dir / c.name);

  const testing::ProgramResult result = install(answers("1"));
  const std::string& planted_content =
      std::string(c.name) == "hopgat.dat" ? door_setup("1") : board_identity("1");
  EXPECT_TRUE(fs::is_symlink(dir / c.name)) << "the link stays a link";
  if (c.planted == Planted::LinkToFile) {
    EXPECT_EQ(result.exit_status, 0) << result.out;
    EXPECT_EQ(elsewhere.read("target"), planted_content);
    EXPECT_EQ(dir.read(other), other == "hopgat.dat" ? door_setup("1") : board_identity("1"));
  } else {
    EXPECT_EQ(result.exit_status, 1) << result.out;
    EXPECT_NE(result.out.find(std::string("\nHOPINST stopped: Path/File access error (75): ") +
                              c.name + "\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(dir.read(other), "earlier other\r\n");
    // Nothing was made or put where the link leads.
    switch (c.planted) {
      case Planted::DanglingLink:
        EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
        break;
      case Planted::LinkToDirectory:
        EXPECT_TRUE(fs::is_empty(target));
        break;
      case Planted::LinkToFifo:
        EXPECT_TRUE(fs::is_fifo(target));
        break;
      default:
        break;
    }
  }
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"BOARDID.CFG", "PCB", "hopgat.dat"}));
}

INSTANTIATE_TEST_SUITE_P(Table, HopinstPlantedTest,
                         ::testing::Values(PlantedCase{"hopgat.dat", Planted::LinkToFile},
                                           PlantedCase{"BOARDID.CFG", Planted::LinkToFile},
                                           PlantedCase{"hopgat.dat", Planted::DanglingLink},
                                           PlantedCase{"BOARDID.CFG", Planted::DanglingLink},
                                           PlantedCase{"hopgat.dat", Planted::LinkToDirectory},
                                           PlantedCase{"BOARDID.CFG", Planted::LinkToFifo},
                                           PlantedCase{"BOARDID.CFG", Planted::LinkToDevice}),
                         [](const ::testing::TestParamInfo<PlantedCase>& param) {
                           return case_name(param.param);
                         });

// What the save asks of the disk, as strace sees the built program: each setup file reaches
// the disk before it takes its name, and the directory after each rename.
TEST_F(HopinstSaveTest, EachFileIsFlushedBeforeItsRenameAndTheDirectoryAfter) {
  HOPGATE_POSIX_PROGRAMS_ONLY("strace");
  const std::optional<testing::TracedRun> traced =
      testing::trace_disk_calls(HOPINST_PATH, dir.path(), answers("1"), {{dir.path(), "DOOR"}});
  if (!traced) GTEST_SKIP() << "no strace here (apt-get install strace)";
  ASSERT_EQ(traced->exit_status, 0) << traced->out;
  EXPECT_EQ(traced->calls,
            (std::vector<std::string>{"flush DOOR/TMP", "rename DOOR/hopgat.dat", "flush DOOR",
                                      "flush DOOR/TMP", "rename DOOR/BOARDID.CFG", "flush DOOR"}));
  EXPECT_EQ(dir.read("hopgat.dat"), door_setup("1"));
  EXPECT_EQ(dir.read("BOARDID.CFG"), board_identity("1"));
}

TEST_F(HopinstSaveTest, LastAnswerWithoutALineEndStillSaves) {
  const testing::ProgramResult result = install(answers("1", false));
  EXPECT_EQ(result.exit_status, 0) << result.out;
  EXPECT_NE(result.out.find("Installation Complete! Enjoy using Hopgate!"), std::string::npos);
  EXPECT_EQ(dir.read("hopgat.dat"), door_setup("1"));
  EXPECT_EQ(dir.read("BOARDID.CFG"), board_identity("1"));
}

}  // namespace
}  // namespace hopgate
