// Both built programs on their command lines: help and version answered, an option they do
// not take refused before anything is read, written or sent, other arguments ignored.
#include "common/program_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/program_host.h"
#include "tests/support/pty.h"
#include "tests/support/run_program.h"
#include "tests/support/sample_board.h"
#include "tests/support/temp_dir.h"

namespace hopgate {
namespace {

// Each test gets its own directory and its own pseudo-terminal pair; what a program sends to the
// pair's designation is read back with line.read_all(). The tests that expect no run take a
// listing before the programs start and compare it afterwards, so that a file written, changed or
// removed is seen.
class ProgramInfoTest : public ::testing::Test {
 protected:
  // A whole board, so that a run would have everything to read, write and send.
  void write_board() {
    // The board's serial device is the test's own pair, so a door that did run would send to where
    // the test looks.
    testing::SampleBoard board;
    board.pcboard_dat.serial_device(line.designation() + ":");
    board.log_answer = "Y";
    testing::write_sample_board(dir.path(), board);
  }
  // Pairs each file's path with its whole content. The order in which a directory is walked is not
  // fixed, so the list is sorted to make two listings comparable with ==.
  std::vector<std::pair<std::string, std::string>> listing() const {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
      if (entry.is_regular_file()) {
        files.emplace_back(entry.path().string(), testing::read_host_file(entry.path().string()));
      }
    }
    std::sort(files.begin(), files.end());
    return files;
  }
  testing::TempDir dir;
  testing::PtyPair line;
};

TEST_F(ProgramInfoTest, HelpAndVersionAnswerInsteadOfARun) {
  write_board();
  const auto before = listing();
  struct Case {
    const char* program;
    std::vector<std::string> args;
    const char* shown;
  };
  // Requests can be combined: --version followed by --help shows the version, and a help request
  // followed by --check gives the usage. An argument that is no option, such as extra, does not
  // hide the /? after it.
  const Case cases[] = {
      {HOPGAT_PATH, {"--help"}, "Usage: hopgat [--map FILE] [--check | --help | --version]\n"},
      {HOPGAT_PATH, {"--version"}, "Hopgate 4.6.0\n"},
      {HOPGAT_PATH, {"--version", "--help"}, "Hopgate 4.6.0\n"},
      {HOPGAT_PATH, {"--help", "--check"}, "Usage: hopgat "},
      // DOS's help request, as a sysop types it by habit.
      {HOPGAT_PATH, {"/?"}, "Usage: hopgat [--map FILE] [--check | --help | --version]\n"},
      {HOPGAT_PATH, {"extra", "/?", "--check"}, "Usage: hopgat "},
      {HOPINST_PATH, {"--help"}, "Usage: hopinst [--map FILE] [--help | --version]\n"},
      {HOPINST_PATH, {"--version"}, "Hopgate 4.6.0\n"},
      {HOPINST_PATH, {"/?"}, "Usage: hopinst [--map FILE] [--help | --version]\n"},
  };
  for (const Case& c : cases) {
    // Answers at hand, so that a dialogue that started would save.
    testing::ProgramResult result = testing::run_program(c.program, dir.path(), "S\n", c.args);
    EXPECT_EQ(result.exit_status, 0) << c.program << " " << c.args[0];
    // A search with rfind at position 0 is a starts-with test, so a shorter expected text like
    // "Usage: hopgat " is enough. The version must appear somewhere in the help as well.
    EXPECT_EQ(result.out.rfind(testing::plain_screen(c.shown), 0), 0U) << result.out;
    EXPECT_NE(result.out.find("Hopgate 4.6.0"), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "");
  }
  // One comparison serves for all the runs, since none of them may leave a trace.
  EXPECT_EQ(listing(), before) << "a file was written or changed";
  EXPECT_EQ(line.read_all(), "") << "the caller was sent something";
}

// The help's line on the default map lines up under the option's text, on either kind of host.
TEST(MapDefaultLineTest, NamesTheBuildsDefaultMapOrNone) {
  EXPECT_EQ(map_default_line("/etc/hopgate/hopgate.map"),
            "             (default /etc/hopgate/hopgate.map, where there is one)\n");
  EXPECT_EQ(map_default_line(""), "             (none on this host)\n");
}

TEST_F(ProgramInfoTest, OptionNotTakenIsAUsageErrorAndNothingIsDone) {
  write_board();
  const auto before = listing();
  struct Case {
    const char* program;
    std::vector<std::string> args;
    const char* told;
  };
  // A refused option counts even after --help, so the help is not shown before the options behind
  // it are looked at. The ESC byte in an option is shown as ^[ and so does not act on the
  // terminal. hopinst refuses --check, though hopgat takes it.
  const Case cases[] = {
      {HOPGAT_PATH, {"-h"}, "hopgat: no such option: -h\n"},
      {HOPGAT_PATH, {"-V"}, "hopgat: no such option: -V\n"},
      {HOPGAT_PATH, {"--hepl"}, "hopgat: no such option: --hepl\n"},
      {HOPGAT_PATH, {"-"}, "hopgat: no such option: -\n"},
      {HOPGAT_PATH, {"--check", "-x"}, "hopgat: no such option: -x\n"},
      {HOPGAT_PATH, {"--help", "--x\x1b[2J"}, "hopgat: no such option: --x^[[2J\n"},
      {HOPINST_PATH, {"-x"}, "hopinst: no such option: -x\n"},
      {HOPINST_PATH, {"--check"}, "hopinst: no such option: --check\n"},
  };
  for (const Case& c : cases) {
    testing::ProgramResult result = testing::run_program(c.program, dir.path(), "S\n", c.args);
    // This status stands apart from the installer's own 0 to 3, and the message goes to the error
    // output with nothing on the standard one.
    EXPECT_EQ(result.exit_status, 64) << c.told;
    EXPECT_EQ(result.out, "") << c.told;
    // The program's name without the .exe of a Windows program.
    const std::string program = std::filesystem::path(c.program).stem().string();
    EXPECT_EQ(result.err,
              testing::plain_screen(std::string(c.told) + "Usage: " + program +
                                    (program == "hopgat"
                                         ? " [--map FILE] [--check | --help | --version]\n"
                                         : " [--map FILE] [--help | --version]\n")))
        << c.told;
  }
  EXPECT_EQ(listing(), before) << "a file was written or changed";
  EXPECT_EQ(line.read_all(), "") << "the caller was sent something";
}

TEST_F(ProgramInfoTest, MapNeedsItsFileAndIsRefusedWhereTheHostTakesNoMap) {
  write_board();
  dir.write("hopgate.map", "# no entries\n");
  const auto before = listing();
  for (const char* program : {HOPGAT_PATH, HOPINST_PATH}) {
    const std::string name = std::filesystem::path(program).stem().string();
    const std::string synopsis = name == "hopgat"
                                     ? "Usage: hopgat [--map FILE] [--check | --help | --version]\n"
                                     : "Usage: hopinst [--map FILE] [--help | --version]\n";
    // The first list spells out its type because the element type of the braced list is deduced
    // from it; the bare inner braces could not supply one.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--map"}, {"--map="}, {"--check", "--map"}}) {
      // hopinst refuses --check itself, so this case would not give the message about the missing
      // map name.
      if (name == "hopinst" && args[0] == "--check") continue;
      const testing::ProgramResult result = testing::run_program(program, dir.path(), "S\n", args);
      EXPECT_EQ(result.exit_status, 64) << name << " " << args.back();
      EXPECT_EQ(result.err,
                testing::plain_screen(name + ": --map needs the name of a map file\n" + synopsis));
      EXPECT_EQ(result.out, "");
    }
    // A map named as it should be: the host's own drives and ports have no map on Windows.
    if (testing::kWindowsPrograms) {
      // The map file was written above, so the refusal is about --map itself and not about a file
      // that is missing.
      std::vector<std::string> args = {"--map", dir / "hopgate.map"};
      if (name == "hopgat") args.emplace_back("--check");
      const testing::ProgramResult result = testing::run_program(program, dir.path(), "S\n", args);
      EXPECT_EQ(result.exit_status, 64) << name;
      EXPECT_EQ(result.err,
                testing::plain_screen(name + ": --map is not taken here: drive letters and COM "
                                             "ports are this system's own\n"));
    }
  }
  EXPECT_EQ(listing(), before) << "a file was written or changed";
  EXPECT_EQ(line.read_all(), "") << "the caller was sent something";
}

TEST_F(ProgramInfoTest, ArgumentsThatAreNoOptionsAreIgnored) {
  // With no setup in the directory the door's run ends in its crash report, as without one.
  testing::ProgramResult door = testing::run_program(HOPGAT_PATH, dir.path(), "", {"extra", "%1"});
  // Status 1 and a HOPGAT.ERR show that the door began its run, which an answered or refused
  // command line would not.
  EXPECT_EQ(door.exit_status, 1);
  EXPECT_TRUE(dir.exists("HOPGAT.ERR"));
  // The installer starts its dialogue and stops when the input ends.
  testing::ProgramResult install = testing::run_program(HOPINST_PATH, dir.path(), "", {"x"});
  EXPECT_NE(install.out.find("EasyInstall"), std::string::npos) << install.out;
  // The empty input ends the dialogue, and 3 is kInstallInputEnded: nothing was written.
  EXPECT_EQ(install.exit_status, 3);
}

}  // namespace
}  // namespace hopgate
