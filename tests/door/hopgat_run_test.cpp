// The built hopgat, run in a temporary door directory on generated board files, with a
// pseudo-terminal pair as the caller's line.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>

#include "tests/support/program_host.h"
#include "tests/support/pty.h"
#include "tests/support/run_program.h"
#include "tests/support/sample_board.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_name.h"

namespace hopgate {
namespace {

using testing::SampleBoard;

const char kRemoteDropFile[] =
    "The Heron's Nest BBS!\r\nOrlin\r\nShoemaker\r\nCOM1\r\n2400  BAUD,N,8,1\r\n0\r\n"
    "JOHN\r\nsmith\r\nUnused, Line\r\n1\r\n20\r\n 45 \r\n";

// What the caller receives: eight lines, CR LF each, plain text.
const char kCallerBanner[] =
    "`Hopgate!'      Version 4.6 Beta 11/25/90 13:54:40\r\n"
    " \r\n \r\n \r\n \r\n \r\n \r\n"
    "Door Now Loading!\r\n";

// The same banner on a screen that is no terminal: plain lines, one space more.
const char kPlainBannerScreen[] =
    "`Hopgate!'       Version 4.6 Beta 11/25/90 13:54:40\n"
    "\n\n\n\n\n\n\n\n"
    "Door Now Loading!\n";

class HopgatRunTest : public ::testing::Test {
 protected:
  HopgatRunTest() { board.pcboard_dat.serial_device(line.designation() + ":"); }

  testing::ProgramResult run(const SampleBoard& sample) {
    testing::write_sample_board(dir.path(), sample);
    return run_as_is();
  }
  testing::ProgramResult run_as_is() { return testing::run_program(HOPGAT_PATH, dir.path()); }
  // Line n (from 1) of HOPGAT.ERR, without its CR LF.
  std::string report_line(int n) {
    const std::string report = dir.read("HOPGAT.ERR");
    std::size_t at = 0;
    for (int i = 1; i < n; ++i) at = report.find("\r\n", at) + 2;
    return report.substr(at, report.find("\r\n", at) - at);
  }

  testing::PtyPair line;  // the caller's line
  testing::TempDir dir;
  SampleBoard board;
};

TEST_F(HopgatRunTest, RemoteCallerGetsTheBannerAndTheDropFileByteForByte) {
  testing::ProgramResult result = run(board);
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  EXPECT_EQ(line.read_all(), kCallerBanner);
  EXPECT_EQ(result.out, testing::plain_screen(kPlainBannerScreen));
  EXPECT_EQ(dir.read("DORINFO1.DEF"), kRemoteDropFile);
  EXPECT_FALSE(dir.exists("HOPGAT.ERR"));
}

TEST_F(HopgatRunTest, LineIsLeftSetAndUpForTheDoorProgram) {
  line.spoil_line_mode();
  testing::ProgramResult result = run(board);
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  // The door set the line raw: what it sent arrives without translation.
  EXPECT_EQ(line.read_all(), kCallerBanner);
  const termios mode = line.line_mode();
  EXPECT_NE(mode.c_cflag & CLOCAL, 0U);
  EXPECT_EQ(mode.c_cflag & HUPCL, 0U);
  EXPECT_EQ(mode.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(mode.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0U);
  EXPECT_EQ(mode.c_iflag & (IXON | IXOFF), 0U);
  EXPECT_EQ(::cfgetospeed(&mode), static_cast<speed_t>(B2400));
}

TEST_F(HopgatRunTest, ScreenPipeWhoseReaderHasGoneDoesNotStopTheRun) {
  testing::write_sample_board(dir.path(), board);
  int screen[2];
  ASSERT_EQ(::pipe(screen), 0);
  ::close(screen[0]);  // nobody reads the screen any more
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, screen[1], STDOUT_FILENO);
  posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
  std::vector<std::string> command = testing::program_command(HOPGAT_PATH);
  std::vector<char*> argv;
  for (std::string& arg : command) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(screen[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dir.read("DORINFO1.DEF"), kRemoteDropFile);
  EXPECT_EQ(line.read_all(), kCallerBanner);
}

TEST_F(HopgatRunTest, LocalCallerGetsComZeroAndStillTheBanner) {
  board.caller.connect_text("Local")
      .baud_text("19200")
      .graphics_letter("N")
      .minutes_left(-1)
      .first_name("sysop")
      .full_name("sysop person");
  testing::ProgramResult result = run(board);
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  EXPECT_EQ(line.read_all(), kCallerBanner);
  EXPECT_EQ(dir.read("DORINFO1.DEF"),
            "The Heron's Nest BBS!\r\nOrlin\r\nShoemaker\r\nCOM0\r\n0 BAUD,N,8,1\r\n0\r\n"
            "SYSOP\r\nperson\r\nUnused, Line\r\n0\r\n20\r\n-1 \r\n");
}

// PCBoard writes one value a line: commas in earlier lines move nothing.
TEST_F(HopgatRunTest, CommasBeforeLine52LeaveLine52ThePort) {
  board.pcboard_dat.line(30, "two, items")
      .line(40, "\"quoted, line\", more")
      .line(51, testing::absent_port() + ":")
      .serial_device(line.designation() + ":");
  testing::ProgramResult result = run(board);
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  EXPECT_EQ(line.read_all(), kCallerBanner);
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
  // Spoils the board after it is written; given the device of the caller's line.
  std::function<void(testing::TempDir&, SampleBoard&, const std::string&)> spoil;
  const char* cause;
  bool banner_sent;  // the failure comes after the caller has had the whole banner
};

class HopgatFailureTest : public HopgatRunTest,
                          public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HopgatFailureTest, EndsInTheCrashReportWithItsCauseAndLeavesTheOldDropFile) {
  const FailureCase& c = GetParam();
  testing::write_sample_board(dir.path(), board);
  dir.write("DORINFO1.DEF", "from an earlier run\r\n");
  c.spoil(dir, board, line.designation());
  testing::ProgramResult result = run_as_is();
  EXPECT_EQ(result.exit_status, 1) << c.what;
  EXPECT_EQ(report_line(7), c.cause) << c.what;
  EXPECT_NE(
      result.out.find(testing::plain_screen("It Is Because: \n" + std::string(c.cause) + "\n")),
      std::string::npos)
      << c.what << ": " << result.out;
  EXPECT_EQ(dir.read("DORINFO1.DEF"), "from an earlier run\r\n") << c.what;
  // Nothing of the report reaches the caller.
  EXPECT_EQ(line.read_all(), c.banner_sent ? kCallerBanner : "") << c.what;
}

void setup_lines(testing::TempDir& dir, const std::string& sys, const std::string& dat,
                 int lines = 8) {
  const std::string text = testing::door_setup_text(sys, dat, SampleBoard());
  std::size_t at = 0;
  for (int i = 0; i < lines; ++i) at = text.find("\r\n", at) + 2;
  dir.write("HOPGAT.DAT", text.substr(0, at));
}

void serial_device(testing::TempDir& dir, SampleBoard& board, const std::string& designation) {
  dir.write("PCB/PCBOARD.DAT", board.pcboard_dat.serial_device(designation).text());
}

const char kNotFound[] = "Configuration Error: File Not Found";
const char kBadName[] = "Configuration Error: Bad File Name";
const char kComPort[] = "Configuration Error: Input/Output Error With COM Port";
const char kUnknown[] = "Cause Of Error Unknown";

INSTANTIATE_TEST_SUITE_P(
    Table, HopgatFailureTest,
    ::testing::Values(FailureCase{"no HOPGAT.DAT",
                                  [](testing::TempDir& d, SampleBoard&, const std::string&) {
                                    std::filesystem::remove(d / "HOPGAT.DAT");
                                  },
                                  kNotFound, false},
                      FailureCase{"HOPGAT.DAT of four lines",
                                  [](testing::TempDir& d, SampleBoard&, const std::string&) {
                                    setup_lines(d, d / "PCB/PCBOARD.SYS", d / "PCB/PCBOARD.DAT", 4);
                                  },
                                  kUnknown, false},
                      FailureCase{"no PCBOARD.DAT",
                                  [](testing::TempDir& d, SampleBoard&, const std::string&) {
                                    std::filesystem::remove(d / "PCB/PCBOARD.DAT");
                                  },
                                  kNotFound, false},
                      FailureCase{"PCBOARD.DAT path not a file name",
                                  [](testing::TempDir& d, SampleBoard&, const std::string&) {
                                    setup_lines(d, d / "PCB/PCBOARD.SYS", "C:\\PCB\\PCB?.DAT");
                                  },
                                  kBadName, false},
                      FailureCase{"PCBOARD.DAT of 105 items",
                                  [](testing::TempDir& d, SampleBoard&, const std::string&) {
                                    d.write("PCB/PCBOARD.DAT", testing::PcbDatBuilder(105).text());
                                  },
                                  kUnknown, false},
                      FailureCase{"no PCBOARD.SYS",
                                  [](testing::TempDir& d, SampleBoard&, const std::string&) {
                                    std::filesystem::remove(d / "PCB/PCBOARD.SYS");
                                  },
                                  kNotFound, false},
                      FailureCase{"PCBOARD.SYS path not a file name",
                                  [](testing::TempDir& d, SampleBoard&, const std::string&) {
                                    setup_lines(d, "PCB|SYS", d / "PCB/PCBOARD.DAT");
                                  },
                                  kBadName, false},
                      FailureCase{"PCBOARD.SYS of 127 bytes",
                                  [](testing::TempDir& d, SampleBoard& b, const std::string&) {
                                    d.write("PCB/PCBOARD.SYS", b.caller.bytes().substr(0, 127));
                                  },
                                  kUnknown, false},
                      FailureCase{
                          "serial designation without its colon",
                          [](testing::TempDir& d, SampleBoard& b, const std::string& device) {
                            serial_device(d, b, device);  // "/dev/pts/N2400,N,...": no port
                          },
                          kUnknown, false},
                      FailureCase{"serial designation naming no device (68)",
                                  [](testing::TempDir& d, SampleBoard& b, const std::string&) {
                                    serial_device(d, b, testing::absent_port() + ":");
                                  },
                                  kUnknown, false},
                      FailureCase{"serial designation naming a regular file (68)",
                                  [](testing::TempDir& d, SampleBoard& b, const std::string&) {
                                    d.write("not-a-port", "");
                                    static testing::PortLink port(d / "not-a-port");
                                    serial_device(d, b, port.designation() + ":");
                                  },
                                  kUnknown, false},
                      FailureCase{"serial port with nothing behind it (57)",
                                  [](testing::TempDir& d, SampleBoard& b, const std::string&) {
                                    static testing::LockedPty locked;
                                    static testing::PortLink port(locked.device());
                                    serial_device(d, b, port.designation() + ":");
                                  },
                                  // Wine gives the device's EIO to a Windows program as
                                  // ERROR_NOACCESS, which no serial driver reports: a fault
                                  // without a code of its own.
                                  testing::kWindowsPrograms ? kUnknown : kComPort, false},
                      FailureCase{"a speed the port cannot take (5)",
                                  [](testing::TempDir& d, SampleBoard& b, const std::string&) {
                                    b.baud_rate = "12345";
                                    d.write("HOPGAT.DAT",
                                            testing::door_setup_text(d / "PCB/PCBOARD.SYS",
                                                                     d / "PCB/PCBOARD.DAT", b));
                                  },
                                  kUnknown, false},
                      FailureCase{"no BOARDID.CFG",
                                  [](testing::TempDir& d, SampleBoard&, const std::string&) {
                                    std::filesystem::remove(d / "BOARDID.CFG");
                                  },
                                  kNotFound, true},
                      FailureCase{"BOARDID.CFG of three items",
                                  [](testing::TempDir& d, SampleBoard&, const std::string&) {
                                    d.write("BOARDID.CFG", "a\r\nb\r\nc\r\n");
                                  },
                                  kUnknown, true},
                      FailureCase{"PCB directory missing (76)",
                                  [](testing::TempDir& d, SampleBoard&, const std::string&) {
                                    std::filesystem::remove_all(d / "PCB");
                                  },
                                  kUnknown, false}),
    testing::name_by(&FailureCase::what));

TEST_F(HopgatRunTest, DropFileThatIsADirectoryEndsInTheCrashReport) {
  testing::write_sample_board(dir.path(), board);
  dir.make_dir("DORINFO1.DEF");
  testing::ProgramResult result = run_as_is();
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(report_line(7), "Cause Of Error Unknown");
  EXPECT_EQ(line.read_all(), kCallerBanner);
}

TEST_F(HopgatRunTest, ReportHasFifteenLinesDatedAndTimed) {
  testing::ProgramResult result = run_as_is();  // an empty door directory: no HOPGAT.DAT
  EXPECT_EQ(result.exit_status, 1);
  const std::string stars = "\\*{56}\r\n";
  const std::regex report(stars + stars +
                          "The Error Occured On The Following Date/Time:\r\n"
                          "DATE: (0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])-[0-9]{4}     "
                          "TIME: ([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]\r\n"
                          " \r\n"
                          "Possible Cause Of Error:\r\n"
                          "Configuration Error: File Not Found\r\n"
                          "-{56}\r\n"
                          "Please check your CONFIGURATION \\*CAREFULLY\\*, and if it\r\n"
                          "still does not function properly, contact Orlin,\r\n"
                          "the Program Author, and he will assist in correcting\r\n"
                          "the problem\\. His Telephone number is listed in the\r\n"
                          "documentation that came with the program\\.\r\n" +
                          stars + stars);
  EXPECT_TRUE(std::regex_match(dir.read("HOPGAT.ERR"), report)) << dir.read("HOPGAT.ERR");
}

TEST_F(HopgatRunTest, SecondFailedRunReplacesTheReport) {
  EXPECT_EQ(run_as_is().exit_status, 1);  // no HOPGAT.DAT
  EXPECT_EQ(report_line(7), "Configuration Error: File Not Found");
  setup_lines(dir, dir / "PCB/PCBOARD.SYS", dir / "PCB/PCBOARD.DAT", 4);
  EXPECT_EQ(run_as_is().exit_status, 1);
  const std::string report = dir.read("HOPGAT.ERR");
  EXPECT_EQ(report_line(7), "Cause Of Error Unknown");
  EXPECT_EQ(report.find("File Not Found"), std::string::npos);
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 15);
}

TEST_F(HopgatRunTest, ReportThatCannotBeWrittenIsShownAndEndsWithItsOwnStatus) {
  dir.make_dir("HOPGAT.ERR");  // and no HOPGAT.DAT
  testing::ProgramResult result = run_as_is();
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_NE(result.out.find(testing::plain_screen(
                "Configuration Error: File Not Found\nHOPGAT.ERR could not be written")),
            std::string::npos)
      << result.out;
}

// The door directory on a full disk: HOPGAT.ERR can be created, but its lines cannot be
// stored, which the file layer learns only when it writes them out at the close.
TEST_F(HopgatRunTest, ReportLostOnAFullDiskAtItsCloseEndsWithItsOwnStatus) {
  HOPGATE_POSIX_PROGRAMS_ONLY("a small tmpfs mounted for the test");
  testing::SmallDisk disk(dir.path(), 256 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  disk.fill("filler", 0);  // and no HOPGAT.DAT
  testing::ProgramResult result = run_as_is();
  EXPECT_EQ(result.exit_status, 2) << result.out;
  EXPECT_NE(result.out.find("HOPGAT.ERR could not be written: Disk full (61)"), std::string::npos)
      << result.out;
}

}  // namespace
}  // namespace hopgate
