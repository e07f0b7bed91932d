// The built hopgat, run in a temporary door directory on generated board files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "tests/support/run_program.h"
#include "tests/support/sample_board.h"
#include "tests/support/temp_dir.h"

namespace hopgate {
namespace {

using testing::SampleBoard;

const char kRemoteDropFile[] =
    "The Heron's Nest BBS!\r\nOrlin\r\nShoemaker\r\nCOM1\r\n2400  BAUD,N,8,1\r\n0\r\n"
    "JOHN\r\nsmith\r\nUnused, Line\r\n1\r\n20\r\n 45 \r\n";

class HopgatRunTest : public ::testing::Test {
 protected:
  testing::ProgramResult run(const SampleBoard& sample) {
    testing::write_sample_board(dir.path(), sample);
    return run_as_is();
  }
  testing::ProgramResult run_as_is() { return testing::run_program(HOPGAT_PATH, dir.path()); }

  testing::TempDir dir;
  SampleBoard board;
};

TEST_F(HopgatRunTest, RemoteCallerGetsTheDropFileByteForByte) {
  testing::ProgramResult result = run(board);
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  EXPECT_EQ(dir.read("DORINFO1.DEF"), kRemoteDropFile);
}

TEST_F(HopgatRunTest, LocalCallerGetsComZero) {
  board.caller.connect_text("Local").baud_text("19200").graphics_letter("N").minutes_left(-1)
      .first_name("sysop").full_name("sysop person");
  testing::ProgramResult result = run(board);
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  EXPECT_EQ(dir.read("DORINFO1.DEF"),
            "The Heron's Nest BBS!\r\nOrlin\r\nShoemaker\r\nCOM0\r\n0 BAUD,N,8,1\r\n0\r\n"
            "SYSOP\r\nperson\r\nUnused, Line\r\n0\r\n20\r\n-1 \r\n");
}

TEST_F(HopgatRunTest, SetupWithLfLineEndsAndAnExistingDropFileOfAnyLength) {
  testing::write_sample_board(dir.path(), board);
  std::string setup = dir.read("HOPGAT.DAT");
  std::string lf;
  for (char c : setup) {
    if (c != '\r') lf.push_back(c);
  }
  dir.write("hopgat.dat", lf);
  std::filesystem::remove(dir / "HOPGAT.DAT");
  dir.write("dorinfo1.def", std::string(5000, 'x'));
  testing::ProgramResult result = run_as_is();
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  // The existing file, matched without regard to case, is the one replaced.
  EXPECT_EQ(dir.read("dorinfo1.def"), kRemoteDropFile);
  EXPECT_FALSE(dir.exists("DORINFO1.DEF"));
}

struct FailureCase {
  const char* what;
  std::function<void(testing::TempDir&, SampleBoard&)> spoil;  // after the board is written
  int code;
};

class HopgatFailureTest : public HopgatRunTest,
                          public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HopgatFailureTest, EndsWithTheCodeAndLeavesTheOldDropFile) {
  const FailureCase& c = GetParam();
  testing::write_sample_board(dir.path(), board);
  dir.write("DORINFO1.DEF", "from an earlier run\r\n");
  c.spoil(dir, board);
  testing::ProgramResult result = run_as_is();
  EXPECT_NE(result.exit_status, 0) << c.what;
  EXPECT_NE(result.out.find("(" + std::to_string(c.code) + ")"), std::string::npos)
      << c.what << ": " << result.out;
  EXPECT_EQ(dir.read("DORINFO1.DEF"), "from an earlier run\r\n") << c.what;
}

void setup_lines(testing::TempDir& dir, const std::string& sys, const std::string& dat,
                 int lines = 8) {
  std::string text = sys + "\r\n" + dat + "\r\n2400\r\nHOPGAT.LOG\r\nN\r\n\r\n\r\n\r\n";
  std::size_t at = 0;
  for (int i = 0; i < lines; ++i) at = text.find("\r\n", at) + 2;
  dir.write("HOPGAT.DAT", text.substr(0, at));
}

INSTANTIATE_TEST_SUITE_P(
    Table, HopgatFailureTest,
    ::testing::Values(
        FailureCase{"no HOPGAT.DAT",
                    [](testing::TempDir& d, SampleBoard&) {
                      std::filesystem::remove(d / "HOPGAT.DAT");
                    },
                    53},
        FailureCase{"HOPGAT.DAT of four lines",
                    [](testing::TempDir& d, SampleBoard&) {
                      setup_lines(d, d / "PCB/PCBOARD.SYS", d / "PCB/PCBOARD.DAT", 4);
                    },
                    62},
        FailureCase{"no PCBOARD.DAT",
                    [](testing::TempDir& d, SampleBoard&) {
                      std::filesystem::remove(d / "PCB/PCBOARD.DAT");
                    },
                    53},
        FailureCase{"PCBOARD.DAT path not a file name",
                    [](testing::TempDir& d, SampleBoard&) {
                      setup_lines(d, d / "PCB/PCBOARD.SYS", "C:\\PCB\\PCB?.DAT");
                    },
                    64},
        FailureCase{"PCBOARD.DAT of 105 items",
                    [](testing::TempDir& d, SampleBoard&) {
                      d.write("PCB/PCBOARD.DAT", testing::PcbDatBuilder(105).text());
                    },
                    62},
        FailureCase{"no PCBOARD.SYS",
                    [](testing::TempDir& d, SampleBoard&) {
                      std::filesystem::remove(d / "PCB/PCBOARD.SYS");
                    },
                    53},
        FailureCase{"PCBOARD.SYS path not a file name",
                    [](testing::TempDir& d, SampleBoard&) {
                      setup_lines(d, "PCB|SYS", d / "PCB/PCBOARD.DAT");
                    },
                    64},
        FailureCase{"PCBOARD.SYS of 127 bytes",
                    [](testing::TempDir& d, SampleBoard& b) {
                      d.write("PCB/PCBOARD.SYS", b.caller.bytes().substr(0, 127));
                    },
                    62},
        FailureCase{"no BOARDID.CFG",
                    [](testing::TempDir& d, SampleBoard&) {
                      std::filesystem::remove(d / "BOARDID.CFG");
                    },
                    53},
        FailureCase{"BOARDID.CFG of three items",
                    [](testing::TempDir& d, SampleBoard&) {
                      d.write("BOARDID.CFG", "a\r\nb\r\nc\r\n");
                    },
                    62},
        FailureCase{"PCB directory missing",
                    [](testing::TempDir& d, SampleBoard&) {
                      std::filesystem::remove_all(d / "PCB");
                    },
                    76}));

TEST_F(HopgatRunTest, DropFileThatIsADirectoryIsAnAccessError) {
  testing::write_sample_board(dir.path(), board);
  dir.make_dir("DORINFO1.DEF");
  testing::ProgramResult result = run_as_is();
  EXPECT_NE(result.exit_status, 0);
  EXPECT_NE(result.out.find("(75)"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace hopgate
