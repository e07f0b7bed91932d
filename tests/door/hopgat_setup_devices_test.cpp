// The built hopgat, run and --check, with one of its four setup files replaced by something
// that never ends or never answers: a FIFO whose writer stays open and writes nothing, and a
// terminal (a pseudo-terminal's device side) that no one types at. Each ends at once with the
// file named and what it is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/limited_run.h"
#include "tests/support/program_host.h"
#include "tests/support/pty.h"
#include "tests/support/sample_board.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_name.h"

namespace hopgate {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

struct SetupFile {
  const char* name;     // for the test's name
  const char* path;     // under the door directory
  const char* reading;  // how the line tells the step
};

const SetupFile kSetupFiles[] = {
    {"HopgatDat", "HOPGAT.DAT", "reading the door's setup in the door directory"},
    {"PcboardDat", "PCB/PCBOARD.DAT", "reading PCBOARD.DAT named on line 2 of HOPGAT.DAT"},
    {"PcboardSys", "PCB/PCBOARD.SYS", "reading PCBOARD.SYS named on line 1 of HOPGAT.DAT"},
    {"BoardIdCfg", "BOARDID.CFG", "reading the board's names in the door directory"},
};

enum class Planted { Fifo, Terminal };

struct Case {
  SetupFile file;
  Planted planted;
  std::string what;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

std::vector<Case> all_cases() {
  std::vector<Case> cases;
  for (const SetupFile& file : kSetupFiles) {
    cases.push_back({file, Planted::Fifo, std::string(file.name) + " fifo"});
    cases.push_back({file, Planted::Terminal, std::string(file.name) + " terminal"});
  }
  return cases;
}

// A bound far above what a run takes on a busy machine; a run that waits for its file is
// killed there and fails the test.
constexpr milliseconds kBound{8000};

constexpr const char* kRefused = "hopgat: Path/File access error (75): ";

class HopgatSetupDeviceTest : public ::testing::TestWithParam<Case> {
 protected:
  HopgatSetupDeviceTest() {
    board.pcboard_dat.serial_device(line.designation() + ":");
    testing::write_sample_board(dir.path(), board);
    const Case& c = GetParam();
    const std::string path = dir / c.file.path;
    fs::remove(path);
    if (c.planted == Planted::Fifo) {
      if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
      // A writer that never writes: a read of the FIFO waits for it for ever.
      writer = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      if (writer < 0) throw std::runtime_error("cannot hold the FIFO open");
    } else {
      fs::create_symlink(typed_at.device(), path);
    }
  }
  ~HopgatSetupDeviceTest() override {
    if (writer >= 0) ::close(writer);
  }
  HopgatSetupDeviceTest(const HopgatSetupDeviceTest&) = delete;
  HopgatSetupDeviceTest& operator=(const HopgatSetupDeviceTest&) = delete;

  // The start and the end of the line that names the file (as the setup names it, with its
  // host path where that differs), the step and what the file is.
  std::string named_start() const {
    const std::string path = GetParam().file.path;
    return kRefused + (path.starts_with("PCB/") ? dir / path : path + " (" + host_path() + ")");
  }
  std::string host_path() const {
    return fs::canonical(dir.path()).string() + "/" + GetParam().file.path;
  }
  std::string named_end() const {
    const Case& c = GetParam();
    return std::string(", ") + c.file.reading + ": " +
           (c.planted == Planted::Fifo ? "a FIFO" : "a terminal") + ", not a regular file";
  }

  testing::PtyPair line;      // the caller's line
  testing::PtyPair typed_at;  // the terminal planted as the file, which nobody types at
  testing::TempDir dir;
  testing::SampleBoard board;
  int writer = -1;
};

bool has_line(const std::string& text, const std::string& start, const std::string& end) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t stop = text.find('\n', at);
    if (stop == std::string::npos) stop = text.size();
    const std::string shown = text.substr(at, stop - at);
    if (shown.starts_with(start) && shown.ends_with(end)) return true;
    at = stop + 1;
  }
  return false;
}

TEST_P(HopgatSetupDeviceTest, CheckEndsAtOnceNamingTheFileAndWhatItIs) {
  HOPGATE_POSIX_PROGRAMS_ONLY("FIFOs and pseudo-terminals as files");
  testing::Limits limits;
  limits.time = kBound;
  const testing::LimitedResult check =
      testing::run_limited(HOPGAT_PATH, dir.path(), {"--check"}, limits);
  ASSERT_FALSE(check.timed_out) << check.out;
  EXPECT_EQ(check.exit_status, 1) << check.out << check.err;
  EXPECT_TRUE(has_line(check.out, named_start(), named_end())) << check.out;
}

TEST_P(HopgatSetupDeviceTest, RunEndsAtOnceInTheCrashReportWithTheFileNamed) {
  HOPGATE_POSIX_PROGRAMS_ONLY("FIFOs and pseudo-terminals as files");
  testing::Limits limits;
  limits.time = kBound;
  const testing::LimitedResult run = testing::run_limited(HOPGAT_PATH, dir.path(), {}, limits);
  ASSERT_FALSE(run.timed_out) << run.out;
  EXPECT_EQ(run.exit_status, 1) << run.out << run.err;
  EXPECT_TRUE(has_line(run.err, named_start(), named_end())) << run.err;
  EXPECT_TRUE(fs::exists(dir / "HOPGAT.ERR"));
  EXPECT_FALSE(fs::exists(dir / "DORINFO1.DEF"));
}

INSTANTIATE_TEST_SUITE_P(Table, HopgatSetupDeviceTest, ::testing::ValuesIn(all_cases()),
                         testing::name_by(&Case::what));

}  // namespace
}  // namespace hopgate
