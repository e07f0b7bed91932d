// The door batch file of the Windows guide (the ZIP's README.txt), taken from the guide's own
// text and run by Wine's cmd.exe with a stand-in hopgat.exe that ends with each status: the
// door starts exactly where the statuses say it may.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/program_host.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_name.h"

namespace hopgate {
namespace {

constexpr const char* kGuideDoorDirectory = "C:\\PCB\\DOORS\\TRIVIA";

std::string guide() { return testing::read_host_file(HOPGATE_WINDOWS_GUIDE); }

// The batch file as the guide shows it: its indented lines from "@echo off" to ":end",
// CR LF as in the guide, the indent taken off.
std::string guide_batch_file() {
  const std::string text = guide();
  const std::string first = "    @echo off\r\n";
  const std::string last = "    :end\r\n";
  const std::size_t begin = text.find(first);
  const std::size_t end = text.find(last, begin);
  if (begin == std::string::npos || end == std::string::npos) return {};
  std::string batch;
  std::size_t at = begin;
  while (at < end + last.size()) {
    const std::size_t line_end = text.find("\r\n", at) + 2;
    batch += text.substr(at + 4, line_end - at - 4);
    at = line_end;
  }
  return batch;
}

struct StatusCase {
  int status;
  bool door_starts;
  const char* name;
};

class WindowsGuideBatchTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(WindowsGuideBatchTest, StartsTheDoorExactlyForTheStatusesThatAllowIt) {
  const StatusCase& c = GetParam();
  std::string batch = guide_batch_file();
  ASSERT_FALSE(batch.empty()) << "no batch file from @echo off to :end in the guide";
  const std::size_t directory = batch.find(kGuideDoorDirectory);
  ASSERT_NE(directory, std::string::npos) << batch;

  const testing::TempDir dir;
  batch.replace(directory, std::string(kGuideDoorDirectory).size(),
                testing::host_name_of(dir.path()));
  dir.write("door.bat", batch);
  const std::string stub = testing::read_host_file(HOPGATE_EXIT_STATUS_STUB);
  dir.write("hopgat.exe", stub);
  dir.write("trivia.exe", stub);
  // The batch file runs in another directory, as PCBoard runs it; its cd finds the door.
  const testing::TempDir elsewhere;
  ::setenv("HOPGATE_STUB_STATUS", std::to_string(c.status).c_str(), 1);
  // Wine's own cmd.exe (the runner puts Wine before it).
  const testing::ProgramResult result = testing::run_program(
      "cmd", elsewhere.path(), {}, {"/c", testing::host_name_of(dir / "door.bat")});
  ::unsetenv("HOPGATE_STUB_STATUS");
  ASSERT_TRUE(dir.exists("ran.txt")) << result.out << result.err;
  EXPECT_EQ(dir.read("ran.txt"), c.door_starts ? "hopgat\r\ntrivia.exe\r\n" : "hopgat\r\n")
      << "status " << c.status;
}

INSTANTIATE_TEST_SUITE_P(Statuses, WindowsGuideBatchTest,
                         ::testing::Values(StatusCase{0, true, "Normal"},
                                           StatusCase{1, false, "CrashReport"},
                                           StatusCase{2, false, "CrashReportUnwritten"},
                                           StatusCase{3, true, "LogEntryMissing"},
                                           StatusCase{64, false, "UsageError"}),
                         testing::name_by(&StatusCase::name));

TEST(WindowsGuideTest, OpensWithTheWindowsProgramsNotTheBuild) {
  const std::string text = guide();
  EXPECT_EQ(text.find("scripts/"), std::string::npos);
  EXPECT_EQ(text.find("cmake"), std::string::npos);
  EXPECT_EQ(text.find("@HOPGATE_VERSION@"), std::string::npos);
  // Every line ends in CR LF, as Windows' Notepad shows it.
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    ASSERT_TRUE(at > 0 && text[at - 1] == '\r') << "a bare LF at byte " << at;
  }
}

}  // namespace
}  // namespace hopgate
