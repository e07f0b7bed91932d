// The built hopgat, run in a temporary door directory on generated board files, with a
// pseudo-terminal pair as the caller's line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>

#include "door/crash_report.h"
#include "tests/support/child_process.h"
#include "tests/support/limited_run.h"
#include "tests/support/program_host.h"
#include "tests/support/pty.h"
#include "tests/support/run_program.h"
#include "tests/support/sample_board.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_name.h"
#include "tests/support/traced_calls.h"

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

// Everything a run with logging off names on the disk, as strace sees the built program: each
// setup file opened once under the name as spelt, with no look at it before; the line; the
// drop file's directory, looked through once for the drop file and read once for temporaries
// that killed runs left; the new drop file made and renamed into place. Nothing else: no
// time zone either, since a run that logs nothing tells no time.
TEST_F(HopgatRunTest, RunLooksOnceAtEachFileItNeedsAndAtNoOther) {
  HOPGATE_POSIX_PROGRAMS_ONLY("strace");
  testing::TempDir maps;
  maps.write("hopgate.map", "");
  testing::write_sample_board(dir.path(), board);
  dir.write("DORINFO1.DEF", "an earlier caller's\r\n");
  const std::optional<testing::TracedRun> traced = testing::trace_file_calls(
      HOPGAT_PATH, dir.path(), {"--map", maps / "hopgate.map"},
      {{dir.path(), "DOOR"}, {maps.path(), "MAPS"}, {line.device(), "LINE"}});
  if (!traced) GTEST_SKIP() << "no strace here (apt-get install strace)";
  ASSERT_EQ(traced->exit_status, 0) << traced->out;
  std::vector<std::string> calls = traced->calls;
  if (testing::kSanitizedPrograms) {
    // A sanitized program is linked dynamically, and its runtime reads the process's own
    // files before main: the loader's and the runtime's looks are not the run's.
    std::erase_if(calls, [](const std::string& call) {
      const std::string path = call.substr(call.find(' ') + 1);
      return path.starts_with("/etc/ld.so.") || path.starts_with("/lib/") ||
             path.starts_with("/usr/lib/") || path.starts_with("/proc/self/");
    });
  }
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "openat MAPS/hopgate.map",
                       "openat DOOR/HOPGAT.DAT",
                       "openat DOOR/PCB/PCBOARD.DAT",
                       "openat DOOR/PCB/PCBOARD.SYS",
                       "openat LINE",
                       "openat DOOR/BOARDID.CFG",
                       "openat DOOR",
                       "newfstatat DOOR/DORINFO1.DEF",
                       "openat DOOR",
                       "scan DOOR",
                       "openat DOOR/TMP",
                       "renameat DOOR/DORINFO1.DEF",
                   }));
  EXPECT_EQ(dir.read("DORINFO1.DEF"), kRemoteDropFile);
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
  ASSERT_EQ(::pipe2(screen, O_CLOEXEC), 0);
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
  testing::ChildProcess hopgat(pid);
  posix_spawn_file_actions_destroy(&actions);
  ::close(screen[1]);
  const int status = hopgat.wait_raw();
  ASSERT_NE(status, -1);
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

// The sysop's own logon on a node whose line is there only during a call (a telnet bridge's
// link): the local caller's run goes on without the port and says why on standard error; the
// same port fails a remote caller's run as it always has. hopgat --check on the same board
// agrees with each run: a note for the local caller's record, a failure for the remote one.
struct PortMissingCase {
  const char* what;
  // Makes the node's line, named ttyTELNET in the door directory, what the case needs.
  std::function<void(testing::TempDir&)> make;
};

class HopgatLocalLogonTest : public HopgatRunTest,
                             public ::testing::WithParamInterface<PortMissingCase> {};

// The line of hopgat --check about the port, with its exit status.
std::pair<int, std::string> port_check(const testing::TempDir& dir) {
  const testing::ProgramResult check =
      testing::run_program(HOPGAT_PATH, dir.path(), "", {"--check"});
  for (std::size_t at = 0; at < check.out.size();) {
    std::size_t end = check.out.find('\n', at);
    if (end == std::string::npos) end = check.out.size();
    const std::string shown = check.out.substr(at, end - at);
    if (shown.find(", opening the serial port named in item 52") != std::string::npos) {
      return {check.exit_status, shown};
    }
    at = end + 1;
  }
  return {check.exit_status, "<no port line in>\n" + check.out};
}

TEST_P(HopgatLocalLogonTest, LocalCallerRunsWithoutThePortARemoteOneFailsAndTheCheckAgrees) {
  HOPGATE_POSIX_PROGRAMS_ONLY("device paths, files and links as serial ports are POSIX's");
  const PortMissingCase& c = GetParam();
  c.make(dir);
  board.pcboard_dat.serial_device(dir / "ttyTELNET:");

  board.caller.connect_text("Local");
  const testing::ProgramResult local = run(board);
  EXPECT_EQ(local.exit_status, 0) << c.what << local.out << local.err;
  EXPECT_EQ(local.out, testing::plain_screen(kPlainBannerScreen)) << c.what;
  EXPECT_EQ(dir.read("DORINFO1.DEF"),
            "The Heron's Nest BBS!\r\nOrlin\r\nShoemaker\r\nCOM0\r\n0 BAUD,N,8,1\r\n0\r\n"
            "JOHN\r\nsmith\r\nUnused, Line\r\n1\r\n20\r\n 45 \r\n")
      << c.what;
  EXPECT_FALSE(dir.exists("HOPGAT.ERR")) << c.what;

  std::filesystem::remove(dir / "DORINFO1.DEF");
  board.caller.connect_text("14400");
  const testing::ProgramResult remote = run(board);
  EXPECT_EQ(remote.exit_status, 1) << c.what << remote.out << remote.err;
  EXPECT_FALSE(dir.exists("DORINFO1.DEF")) << c.what;
  EXPECT_TRUE(dir.exists("HOPGAT.ERR")) << c.what;
  const std::string port = dir / "ttyTELNET:";
  ASSERT_TRUE(remote.err.starts_with("hopgat: Device unavailable (68): " + port))
      << c.what << remote.err;
  EXPECT_NE(remote.err.find(", greeting the caller over the serial port named in item 52"),
            std::string::npos)
      << remote.err;
  // The local run's one line on standard error is the remote run's failure, told as a note.
  EXPECT_EQ(local.err, "hopgat: note: a local caller, so the port was skipped: " +
                           remote.err.substr(std::string_view("hopgat: ").size()))
      << c.what;

  // The check's line is the remote run's failure for the step that opens the port, and says
  // for a link to nothing that the bridge makes it only during a call.
  std::string failed = remote.err.substr(0, remote.err.size() - 1);
  const std::string greeting = "greeting the caller over";
  failed.replace(failed.find(greeting), greeting.size(), "opening");
  if (std::string(c.what) == "DanglingLink") {
    failed += "; a telnet bridge makes its link only during a call";
  }
  EXPECT_EQ(port_check(dir), std::pair(1, failed));
  board.caller.connect_text("Local");
  testing::write_sample_board(dir.path(), board);
  EXPECT_EQ(port_check(dir),
            std::pair(0, "hopgat: note: a local caller, so a run skips the port: " +
                             failed.substr(std::string_view("hopgat: ").size())));
}

INSTANTIATE_TEST_SUITE_P(
    Table, HopgatLocalLogonTest,
    ::testing::Values(PortMissingCase{"MissingDevice", [](testing::TempDir&) {}},
                      PortMissingCase{"NotATerminal",
                                      [](testing::TempDir& d) { d.write("ttyTELNET", "plain\n"); }},
                      PortMissingCase{"DanglingLink",
                                      [](testing::TempDir& d) {
                                        std::filesystem::create_symlink(d / "gone",
                                                                        d / "ttyTELNET");
                                      }}),
    testing::name_by(&PortMissingCase::what));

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

// Where a failing run's files are: the door directory as the setup names it, and as the
// host's own path (the two differ when the temporary directory is reached through a link).
struct Where {
  std::string given;
  std::string host;
  std::string device;  // the caller's line
};

// A file's name as the setup gives it, with the host path when that differs.
std::string file_subject(const std::string& name, const std::string& host_path) {
  return name == host_path ? name : name + " (" + host_path + ")";
}

struct FailureCase {
  const char* name;
  // Spoils the board after it is written; given the device of the caller's line.
  std::function<void(testing::TempDir&, SampleBoard&, const std::string&)> spoil;
  const char* cause;
  bool banner_sent;  // the failure comes after the caller has had the whole banner
  // The line on standard error.
  std::function<std::string(const Where&)> told;
  bool needs_unprivileged = false;  // a permission that the superuser is never refused
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class HopgatFailureTest : public HopgatRunTest,
                          public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HopgatFailureTest, EndsInTheCrashReportNamesTheFailureAndLeavesTheOldDropFile) {
  HOPGATE_POSIX_PROGRAMS_ONLY("the table's device designations and told lines are POSIX's");
  const FailureCase& c = GetParam();
  if (c.needs_unprivileged && ::geteuid() == 0) GTEST_SKIP() << "the superuser is never refused";
  testing::write_sample_board(dir.path(), board);
  dir.write("DORINFO1.DEF", "from an earlier run\r\n");
  c.spoil(dir, board, line.device());
  testing::ProgramResult result = run_as_is();
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.out.find("It Is Because: \n" + std::string(c.cause) + "\n"), std::string::npos)
      << result.out;
  // HOPGAT.ERR: its fifteen lines, dated, and the line that names the failure, as standard
  // error and the crash screen give it.
  const Where where{dir.path(), std::filesystem::canonical(dir.path()).string(), line.device()};
  const std::string told = c.told(where);
  EXPECT_NE(result.out.find(std::string(c.cause) + "\n" + told + "\n"), std::string::npos)
      << result.out;
  const std::string report = dir.read("HOPGAT.ERR");
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < report.size();) {
    const std::size_t end = report.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << report;
    lines.push_back(report.substr(at, end - at));
    at = end + 2;
  }
  std::vector<std::string> want = crash_report_lines(c.cause, LocalTime{}, told);
  ASSERT_EQ(lines.size(), 16U) << report;
  EXPECT_TRUE(std::regex_match(lines[3], std::regex("DATE: [0-9]{2}-[0-9]{2}-[0-9]{4}     "
                                                    "TIME: [0-9]{2}:[0-9]{2}:[0-9]{2}")))
      << lines[3];
  want[3] = lines[3];
  EXPECT_EQ(lines, want);
  // One line on standard error: the failure, its code, the name as given, the step.
  EXPECT_EQ(result.err, told + "\n");
  EXPECT_EQ(dir.read("DORINFO1.DEF"), "from an earlier run\r\n");
  // Nothing of the report reaches the caller.
  EXPECT_EQ(line.read_all(), c.banner_sent ? kCallerBanner : "");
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

void speed(testing::TempDir& dir, SampleBoard& board, const std::string& text) {
  board.baud_rate = text;
  dir.write("HOPGAT.DAT",
            testing::door_setup_text(dir / "PCB/PCBOARD.SYS", dir / "PCB/PCBOARD.DAT", board));
}

const char kNotFound[] = "Configuration Error: File Not Found";
const char kBadName[] = "Configuration Error: Bad File Name";
const char kComPort[] = "Configuration Error: Input/Output Error With COM Port";
const char kUnknown[] = "Cause Of Error Unknown";

const char kSetupStep[] = ", reading the door's setup in the door directory";
const char kPcbDatStep[] = ", reading PCBOARD.DAT named on line 2 of HOPGAT.DAT";
const char kPcbSysStep[] = ", reading PCBOARD.SYS named on line 1 of HOPGAT.DAT";
const char kPortStep[] =
    ", greeting the caller over the serial port named in item 52 of PCBOARD.DAT";
const char kBoardIdStep[] = ", reading the board's names in the door directory";

std::string pcb_file(const Where& w, const std::string& name) {
  return file_subject(w.given + "/PCB/" + name, w.host + "/PCB/" + name);
}

using testing::TempDir;
using Dir = TempDir&;
using Board = SampleBoard&;
using Device = const std::string&;

INSTANTIATE_TEST_SUITE_P(
    Table, HopgatFailureTest,
    ::testing::Values(
        FailureCase{"NoSetup",
                    [](Dir d, Board, Device) { std::filesystem::remove(d / "HOPGAT.DAT"); },
                    kNotFound, false,
                    [](const Where& w) {
                      return "hopgat: File not found (53): HOPGAT.DAT (" + w.host + "/HOPGAT.DAT)" +
                             kSetupStep;
                    }},
        FailureCase{"SetupOfFourLines",
                    [](Dir d, Board, Device) {
                      setup_lines(d, d / "PCB/PCBOARD.SYS", d / "PCB/PCBOARD.DAT", 4);
                    },
                    kUnknown, false,
                    [](const Where& w) {
                      return "hopgat: Input past end (62): HOPGAT.DAT (" + w.host + "/HOPGAT.DAT)" +
                             kSetupStep + ": it holds fewer than the 5 items read";
                    }},
        FailureCase{"DefaultPcbDatPathWhereThereIsNoSuchDirectory",
                    [](Dir d, Board, Device) {
                      setup_lines(d, d / "PCB/PCBOARD.SYS", "C:\\PCB\\PCBOARD.DAT");
                    },
                    kUnknown, false,
                    [](const Where&) {
                      return std::string(
                                 "hopgat: Path not found (76): C:\\PCB\\PCBOARD.DAT "
                                 "(/PCB/PCBOARD.DAT)") +
                             kPcbDatStep;
                    }},
        FailureCase{"MisspeltPcbDat",
                    [](Dir d, Board, Device) {
                      setup_lines(d, d / "PCB/PCBOARD.SYS", d / "PCB/PCBORD.DAT");
                    },
                    kNotFound, false,
                    [](const Where& w) {
                      return "hopgat: File not found (53): " + pcb_file(w, "PCBORD.DAT") +
                             kPcbDatStep;
                    }},
        FailureCase{"PcbDatPathNotAFileName",
                    [](Dir d, Board, Device) {
                      setup_lines(d, d / "PCB/PCBOARD.SYS", "C:\\PCB\\PCB?.DAT");
                    },
                    kBadName, false,
                    [](const Where&) {
                      return std::string("hopgat: Bad file name (64): C:\\PCB\\PCB?.DAT") +
                             kPcbDatStep;
                    }},
        FailureCase{"PcbDatOf105Items",
                    [](Dir d, Board, Device) {
                      d.write("PCB/PCBOARD.DAT", testing::PcbDatBuilder(105).text());
                    },
                    kUnknown, false,
                    [](const Where& w) {
                      return "hopgat: Input past end (62): " + pcb_file(w, "PCBOARD.DAT") +
                             kPcbDatStep + ": it holds fewer than the 106 items read";
                    }},
        FailureCase{
            "PcbDatUnreadable",
            [](Dir d, Board, Device) {
              std::filesystem::permissions(d / "PCB/PCBOARD.DAT", std::filesystem::perms::none);
            },
            kUnknown, false,
            [](const Where& w) {
              return "hopgat: Permission denied (70): " + pcb_file(w, "PCBOARD.DAT") + kPcbDatStep;
            },
            true},
        FailureCase{
            "PcbDirectoryMissing",
            [](Dir d, Board, Device) { std::filesystem::remove_all(d / "PCB"); }, kUnknown, false,
            [](const Where& w) {
              return "hopgat: Path not found (76): " + pcb_file(w, "PCBOARD.DAT") + kPcbDatStep;
            }},
        FailureCase{"NoPcbSys",
                    [](Dir d, Board, Device) { std::filesystem::remove(d / "PCB/PCBOARD.SYS"); },
                    kNotFound, false,
                    [](const Where& w) {
                      return "hopgat: File not found (53): " + pcb_file(w, "PCBOARD.SYS") +
                             kPcbSysStep;
                    }},
        FailureCase{"PcbSysPathNotAFileName",
                    [](Dir d, Board, Device) { setup_lines(d, "PCB|SYS", d / "PCB/PCBOARD.DAT"); },
                    kBadName, false,
                    [](const Where&) {
                      return std::string("hopgat: Bad file name (64): PCB|SYS") + kPcbSysStep;
                    }},
        FailureCase{"PcbSysOf100Bytes",
                    [](Dir d, Board b, Device) {
                      d.write("PCB/PCBOARD.SYS", b.caller.bytes().substr(0, 100));
                    },
                    kUnknown, false,
                    [](const Where& w) {
                      return "hopgat: Input past end (62): " + pcb_file(w, "PCBOARD.SYS") +
                             kPcbSysStep + ": it is shorter than the 128 bytes of a caller record";
                    }},
        FailureCase{"DesignationWithoutItsColon",
                    [](Dir d, Board b, Device device) { serial_device(d, b, device); }, kUnknown,
                    false,
                    [](const Where& w) {
                      return "hopgat: Device unavailable (68): port designation " + w.device +
                             " in item 52 of PCBOARD.DAT does not end in its colon" + kPortStep;
                    }},
        FailureCase{"DesignationMisspelt",
                    [](Dir d, Board b, Device) { serial_device(d, b, "/dev/pst/3:"); }, kUnknown,
                    false,
                    [](const Where&) {
                      return std::string(
                                 "hopgat: Device unavailable (68): /dev/pst/3: "
                                 "(/dev/pst/3)") +
                             kPortStep + ": no such device";
                    }},
        FailureCase{"ComPortWithNoDevice",
                    [](Dir d, Board b, Device) { serial_device(d, b, "com99:"); }, kUnknown, false,
                    [](const Where&) {
                      return std::string("hopgat: Device unavailable (68): com99: (/dev/ttyS98)") +
                             kPortStep + ": no such device";
                    }},
        FailureCase{"DesignationOfNoSerialPort",
                    [](Dir d, Board b, Device) { serial_device(d, b, "LPT1:"); }, kUnknown, false,
                    [](const Where&) {
                      return std::string(
                                 "hopgat: Device unavailable (68): port designation "
                                 "LPT1: in item 52 of PCBOARD.DAT names no serial port "
                                 "of this host") +
                             kPortStep;
                    }},
        FailureCase{"DesignationOfANonTerminal",
                    [](Dir d, Board b, Device) { serial_device(d, b, "/dev/null:"); }, kUnknown,
                    false,
                    [](const Where&) {
                      return std::string(
                                 "hopgat: Device unavailable (68): /dev/null: "
                                 "(/dev/null)") +
                             kPortStep + ": not a terminal";
                    }},
        FailureCase{"DesignationOfARegularFile",
                    [](Dir d, Board b, Device) {
                      d.write("not-a-port", "");
                      serial_device(d, b, d / "not-a-port:");
                    },
                    kUnknown, false,
                    [](const Where& w) {
                      return "hopgat: Device unavailable (68): " + w.given + "/not-a-port: (" +
                             w.host + "/not-a-port)" + kPortStep + ": not a terminal";
                    }},
        FailureCase{"DesignationWithControlCharacters",
                    [](Dir d, Board b, Device) { serial_device(d, b, "/dev/\x1b[2J\x9b:"); },
                    kUnknown, false,
                    [](const Where&) {
                      return std::string(
                                 "hopgat: Device unavailable (68): /dev/^[[2J\\x9B: "
                                 "(/dev/^[[2J\\x9B)") +
                             kPortStep + ": no such device";
                    }},
        FailureCase{"SerialPortWithNothingBehindIt",
                    [](Dir d, Board b, Device) {
                      static testing::LockedPty locked;
                      serial_device(d, b, locked.device() + ":");
                    },
                    kComPort, false,
                    [](const Where& w) {
                      // The locked line's device is the next pseudo-terminal: read it back.
                      const std::string dat = testing::read_host_file(w.given + "/PCB/PCBOARD.DAT");
                      std::size_t at = 0;
                      for (int i = 1; i < 52; ++i) at = dat.find("\r\n", at) + 2;
                      const std::string designation = dat.substr(at, dat.find("\r\n", at) - at);
                      return "hopgat: Device I/O error (57): " + designation + " (" +
                             designation.substr(0, designation.size() - 1) + ")" + kPortStep +
                             ": nothing answers behind it";
                    }},
        FailureCase{"SpeedTheHostCannotSet", [](Dir d, Board b, Device) { speed(d, b, "960"); },
                    kUnknown, false,
                    [](const Where&) {
                      return std::string(
                                 "hopgat: Illegal function call (5): speed 960 on line 3 "
                                 "of HOPGAT.DAT is not one the serial line can take") +
                             kPortStep;
                    }},
        FailureCase{"SpeedThatIsNoNumber", [](Dir d, Board b, Device) { speed(d, b, "fast"); },
                    kUnknown, false,
                    [](const Where&) {
                      return std::string(
                                 "hopgat: Illegal function call (5): speed fast on line 3 "
                                 "of HOPGAT.DAT is not a number of bits per second") +
                             kPortStep;
                    }},
        FailureCase{"NoBoardId",
                    [](Dir d, Board, Device) { std::filesystem::remove(d / "BOARDID.CFG"); },
                    kNotFound, true,
                    [](const Where& w) {
                      return "hopgat: File not found (53): BOARDID.CFG (" + w.host +
                             "/BOARDID.CFG)" + kBoardIdStep;
                    }},
        FailureCase{
            "BoardIdOfThreeItems",
            [](Dir d, Board, Device) { d.write("BOARDID.CFG", "a\r\nb\r\nc\r\n"); }, kUnknown, true,
            [](const Where& w) {
              return "hopgat: Input past end (62): BOARDID.CFG (" + w.host + "/BOARDID.CFG)" +
                     kBoardIdStep + ": it holds fewer than the 4 items read";
            }}),
    [](const ::testing::TestParamInfo<FailureCase>& param) {
      return std::string(param.param.name);
    });

TEST_F(HopgatRunTest, DropFileThatIsADirectoryEndsInTheCrashReport) {
  testing::write_sample_board(dir.path(), board);
  dir.make_dir("DORINFO1.DEF");
  testing::ProgramResult result = run_as_is();
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(report_line(7), "Cause Of Error Unknown");
  EXPECT_EQ(result.err,
            testing::plain_screen("hopgat: Path/File access error (75): DORINFO1.DEF (" +
                                  testing::host_name_of(dir / "DORINFO1.DEF") +
                                  "), writing the drop file in the door directory\n"));
  EXPECT_EQ(line.read_all(), kCallerBanner);
}

TEST_F(HopgatRunTest, ReportHasFifteenLinesDatedAndTimedThenTheFailure) {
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
  const std::string written = dir.read("HOPGAT.ERR");
  // The sixteenth line: the failure as standard error tells it.
  ASSERT_TRUE(result.err.ends_with("\n")) << result.err;
  std::string told = result.err.substr(0, result.err.size() - 1);
  if (told.ends_with('\r')) told.pop_back();  // standard error of a Windows program
  told += "\r\n";
  ASSERT_TRUE(written.ends_with(told)) << written;
  EXPECT_TRUE(std::regex_match(written.substr(0, written.size() - told.size()), report)) << written;
}

TEST_F(HopgatRunTest, SecondFailedRunReplacesTheReport) {
  EXPECT_EQ(run_as_is().exit_status, 1);  // no HOPGAT.DAT
  EXPECT_EQ(report_line(7), "Configuration Error: File Not Found");
  setup_lines(dir, dir / "PCB/PCBOARD.SYS", dir / "PCB/PCBOARD.DAT", 4);
  EXPECT_EQ(run_as_is().exit_status, 1);
  const std::string report = dir.read("HOPGAT.ERR");
  EXPECT_EQ(report_line(7), "Cause Of Error Unknown");
  EXPECT_EQ(report.find("File Not Found"), std::string::npos);
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 16);
}

TEST_F(HopgatRunTest, ReportThatCannotBeWrittenIsShownAndEndsWithItsOwnStatus) {
  dir.make_dir("HOPGAT.ERR");  // and no HOPGAT.DAT
  testing::ProgramResult result = run_as_is();
  EXPECT_EQ(result.exit_status, 2);
  // The screen says so where it would have announced the report, and asks for nothing to be
  // read.
  EXPECT_NE(result.out.find(testing::plain_screen(
                "Has Crashed!\nHOPGAT.ERR could not be written: Path/File access error (75)")),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find("has been created"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("READ this file"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(testing::plain_screen("Configuration Error: File Not Found\nhopgat: "
                                                  "File not found (53): HOPGAT.DAT")),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.err,
            testing::plain_screen("hopgat: File not found (53): HOPGAT.DAT (" +
                                  testing::host_name_of(dir / "HOPGAT.DAT") +
                                  "), reading the door's setup in the door directory\n"
                                  "hopgat: Path/File access error (75): HOPGAT.ERR (" +
                                  testing::host_name_of(dir / "HOPGAT.ERR") +
                                  "), writing the crash report in the door directory\n"));
}

// The door directory on a full disk: HOPGAT.ERR can be created, but its lines cannot be
// stored, which the file layer learns only when it writes them out at the close.
TEST_F(HopgatRunTest, ReportLostOnAFullDiskAtItsCloseEndsWithItsOwnStatus) {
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
