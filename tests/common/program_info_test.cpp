// Both built programs asked for help or their version: a short text, status 0, no run.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/program_host.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace hopgate {
namespace {

class ProgramInfoTest : public ::testing::Test {
 protected:
  bool dir_is_empty() const { return std::filesystem::is_empty(dir.path()); }
  testing::TempDir dir;
};

TEST_F(ProgramInfoTest, HelpAndVersionAnswerInsteadOfARun) {
  struct Case {
    const char* program;
    const char* arg;
    const char* shown;
  };
  const Case cases[] = {
      {HOPGAT_PATH, "--help", "Usage: hopgat\n"},
      {HOPGAT_PATH, "--version", "Hopgate 4.6.0\n"},
      {HOPINST_PATH, "--help", "Usage: hopinst\n"},
      {HOPINST_PATH, "--version", "Hopgate 4.6.0\n"},
  };
  for (const Case& c : cases) {
    testing::ProgramResult result = testing::run_program(c.program, dir.path(), "", {c.arg});
    EXPECT_EQ(result.exit_status, 0) << c.program << " " << c.arg;
    EXPECT_EQ(result.out.rfind(testing::plain_screen(c.shown), 0), 0U) << result.out;
    EXPECT_NE(result.out.find("Hopgate 4.6.0"), std::string::npos) << result.out;
    EXPECT_TRUE(dir_is_empty()) << "a run started for " << c.arg;
  }
}

TEST_F(ProgramInfoTest, AnyOtherArgumentIsIgnored) {
  // With no setup in the directory the door's run ends in its crash report, as without one.
  testing::ProgramResult door = testing::run_program(HOPGAT_PATH, dir.path(), "", {"extra"});
  EXPECT_EQ(door.exit_status, 1);
  EXPECT_TRUE(dir.exists("HOPGAT.ERR"));
  // The installer starts its dialogue and stops when the input ends.
  testing::ProgramResult install = testing::run_program(HOPINST_PATH, dir.path(), "", {"-x"});
  EXPECT_NE(install.out.find("EasyInstall"), std::string::npos) << install.out;
  EXPECT_EQ(install.exit_status, 3);
}

}  // namespace
}  // namespace hopgate
