// The built hopgat --check on real board files in a temporary door directory, with a
// pseudo-terminal pair as the caller's line: one line for each check, nothing written, nothing
// sent, the line's settings as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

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

// Every file under `dir` with its content, for telling whether anything was written.
std::vector<std::pair<std::string, std::string>> files_under(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string path = entry.path().string();
    files.emplace_back(path, entry.is_regular_file() ? testing::read_host_file(path) : "<other>");
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (testing::kWindowsPrograms && line.ends_with('\r')) line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

constexpr const char* kNoMarkLine =
    "hopgat: ok: no hopinst.sav in the door directory, looking for the mark of a save by hopinst "
    "that did not end";

// How the checks name the files of a door directory and its port.
struct Names {
  std::string given;        // the door directory as the setup names it
  std::string designation;  // item 52 without its colon

  // The file `rest` ("/PCB/PCBOARD.DAT") under the directory as the setup names it, with the
  // host's name for it when that differs.
  std::string with_host(const std::string& rest) const {
    const std::string host = testing::kWindowsPrograms
                                 ? testing::host_name_of(given + rest)
                                 : std::filesystem::canonical(given).string() + rest;
    return given + rest == host ? host : given + rest + " (" + host + ")";
  }
  // A file of the door directory, which the setup names by its name alone.
  std::string door_file(const std::string& name) const {
    return name + " (" + host_path(name) + ")";
  }
  std::string host_path(const std::string& name) const {
    return testing::kWindowsPrograms ? testing::host_name_of(given + "/" + name)
                                     : std::filesystem::canonical(given).string() + "/" + name;
  }
  // The port of item 52 and the device it opens.
  std::string port() const {
    return designation + ": (" + (testing::kWindowsPrograms ? "\\\\.\\" : "") + designation + ")";
  }
};

class HopgatCheckTest : public ::testing::Test {
 protected:
  HopgatCheckTest() { board.pcboard_dat.serial_device(line.designation() + ":"); }

  Names names() const { return Names{dir.path(), line.designation()}; }
  std::vector<std::string> sample_lines(const std::string& log_line) const {
    const Names n = names();
    return with_map_line({
        "hopgat: ok: " + n.door_file("HOPGAT.DAT") +
            ", reading the door's setup in the door directory",
        "hopgat: ok: " + n.with_host("/PCB/PCBOARD.DAT") +
            ", reading PCBOARD.DAT named on line 2 of HOPGAT.DAT",
        "hopgat: ok: " + n.with_host("/PCB/PCBOARD.SYS") +
            ", reading PCBOARD.SYS named on line 1 of HOPGAT.DAT",
        "hopgat: ok: speed 2400 on line 3 of HOPGAT.DAT, setting the speed of the serial port",
        "hopgat: ok: " + n.port() + ", opening the serial port named in item 52 of PCBOARD.DAT",
        "hopgat: ok: " + n.door_file("BOARDID.CFG") +
            ", reading the board's names in the door directory",
        kNoMarkLine,
        "hopgat: ok: " + n.door_file("DORINFO1.DEF") +
            ", writing the drop file in the door directory",
        log_line,
        "hopgat: ok: " + n.door_file("HOPGAT.ERR") +
            ", writing the crash report in the door directory",
    });
  }
  // The lines of a check without --map: the host map's first.
  static std::vector<std::string> with_map_line(const std::vector<std::string>& lines) {
    std::vector<std::string> all = testing::default_map_check_lines();
    all.insert(all.end(), lines.begin(), lines.end());
    return all;
  }

  testing::PtyPair line;  // the caller's line
  testing::TempDir dir;
  SampleBoard board;
};

bool same_line_mode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && ::cfgetospeed(&a) == ::cfgetospeed(&b) &&
         ::cfgetispeed(&a) == ::cfgetispeed(&b);
}

TEST_F(HopgatCheckTest, SampleBoardPassesEveryCheckAndNothingIsWrittenOrSent) {
  line.spoil_line_mode();  // as another program might have left it
  for (const char* log_answer : {"N", "Y"}) {
    board.log_answer = log_answer;
    testing::write_sample_board(dir.path(), board);
    const termios mode_before = line.line_mode();
    const auto before = files_under(dir.path());
    testing::ProgramResult result = testing::run_program(HOPGAT_PATH, dir.path(), "", {"--check"});
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    const std::string log_line =
        std::string(log_answer) == "N"
            ? "hopgat: ok: log answer N on line 5 of HOPGAT.DAT, keeping no usage log"
            : "hopgat: ok: " + names().door_file("HOPGAT.LOG") +
                  ", adding the caller to the usage log named on line 4 of HOPGAT.DAT";
    EXPECT_EQ(lines_of(result.out), sample_lines(log_line));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(files_under(dir.path()), before);
    EXPECT_EQ(line.read_all(), "");
    EXPECT_TRUE(same_line_mode(line.line_mode(), mode_before)) << "the line's settings changed";
  }
}

// What a run takes as it is but a sysop may not have meant: a note after the line it concerns,
// and the check still passes.
struct CheckNote {
  const char* what;
  const char* log_answer;
  const char* port;                // line 4 of BOARDID.CFG
  std::vector<std::string> notes;  // the notes, in order
};

class HopgatCheckNoteTest : public HopgatCheckTest,
                            public ::testing::WithParamInterface<CheckNote> {};

TEST_P(HopgatCheckNoteTest, NotesDoNotFailTheCheck) {
  const CheckNote& c = GetParam();
  board.log_answer = c.log_answer;
  board.board_id = std::string("The Heron's Nest BBS!\r\nOrlin\r\nShoemaker\r\n") + c.port + "\r\n";
  testing::write_sample_board(dir.path(), board);
  const testing::ProgramResult result =
      testing::run_program(HOPGAT_PATH, dir.path(), "", {"--check"});
  EXPECT_EQ(result.exit_status, 0) << result.out;
  std::vector<std::string> notes;
  for (const std::string& shown : lines_of(result.out)) {
    if (shown.starts_with("hopgat: note: ")) notes.push_back(shown);
  }
  EXPECT_EQ(notes, c.notes) << result.out;
  EXPECT_EQ(lines_of(result.out).size(),
            10 + c.notes.size() + testing::default_map_check_lines().size())
      << result.out;
}

const char kNoLogNote[] = " on line 5 of HOPGAT.DAT keeps no usage log: only Y or y keeps one";
const char kPortNote[] =
    " on line 4 of BOARDID.CFG names no COM port; it is line 4 of DORINFO1.DEF, where a door "
    "reads the caller's port (COM1, COM2, ...)";

INSTANTIATE_TEST_SUITE_P(
    Table, HopgatCheckNoteTest,
    ::testing::Values(
        CheckNote{"plain answers", "N", "COM1", {}}, CheckNote{"small letters", "n", "com2", {}},
        // A door reads COM and a number of up to three digits, from 1 to 999.
        CheckNote{"first port of three digits", "N", "com100", {}},
        CheckNote{"last port of three digits", "N", "COM999", {}},
        CheckNote{"port of four digits",
                  "N",
                  "COM1000",
                  {std::string("hopgat: note: port COM1000") + kPortNote}},
        CheckNote{"port zero of three digits",
                  "N",
                  "COM000",
                  {std::string("hopgat: note: port COM000") + kPortNote}},
        CheckNote{"yes", "yes", "COM1", {std::string("hopgat: note: log answer yes") + kNoLogNote}},
        CheckNote{"a port that is a word",
                  "N",
                  "Sysop",
                  {std::string("hopgat: note: port Sysop") + kPortNote}},
        CheckNote{"both",
                  "J",
                  "COM0",
                  {std::string("hopgat: note: port COM0") + kPortNote,
                   std::string("hopgat: note: log answer J") + kNoLogNote}}),
    testing::name_by(&CheckNote::what));

// Paths pasted with blanks at their ends: the run keeps them as part of the names, so the check
// reads the files of those names, shows the names quoted, and notes each after its line.
TEST_F(HopgatCheckTest, SetupPathsWithBlanksAtTheirEndsAreQuotedAndNoted) {
  HOPGATE_POSIX_PROGRAMS_ONLY("Windows drops the blanks at the end of a file name itself");
  testing::write_sample_board(dir.path(), board);
  const std::string dat = dir / "PCB/PCBOARD.DAT ";
  const std::string sys = dir / "PCB/PCBOARD.SYS  ";  // found nowhere: a failure
  std::filesystem::rename(dir / "PCB/PCBOARD.DAT", dat);
  dir.write("HOPGAT.DAT", testing::door_setup_text(sys, dat, board));
  testing::ProgramResult result = testing::run_program(HOPGAT_PATH, dir.path(), "", {"--check"});
  EXPECT_EQ(result.exit_status, 1) << result.out;
  const std::vector<std::string> lines = lines_of(result.out);
  const std::string host_dir = std::filesystem::canonical(dir.path()).string();
  const std::string host_dat = host_dir + "/PCB/PCBOARD.DAT ";
  const std::string host_sys = host_dir + "/PCB/PCBOARD.SYS  ";
  const std::vector<std::string> want = {
      "hopgat: ok: \"" + dat + "\"" + (host_dat == dat ? "" : " (\"" + host_dat + "\")") +
          ", reading PCBOARD.DAT named on line 2 of HOPGAT.DAT",
      "hopgat: note: \"" + dat +
          "\" on line 2 of HOPGAT.DAT ends in a blank, which the run keeps as part of the name",
      "hopgat: File not found (53): \"" + sys + "\"" +
          (host_dat == dat ? "" : " (\"" + host_sys + "\")") +
          ", reading PCBOARD.SYS named on line 1 of HOPGAT.DAT",
      "hopgat: note: \"" + sys +
          "\" on line 1 of HOPGAT.DAT ends in a blank, which the run keeps as part of the name",
  };
  const auto first = std::find(lines.begin(), lines.end(), want[0]);
  ASSERT_NE(first, lines.end()) << result.out;
  EXPECT_EQ(
      std::vector<std::string>(first, first + std::min<std::ptrdiff_t>(4, lines.end() - first)),
      want)
      << result.out;
}

TEST_F(HopgatCheckTest, WithoutTheSetupTheChecksThatNeedItAreNotMade) {
  const Names n = names();
  testing::ProgramResult result = testing::run_program(HOPGAT_PATH, dir.path(), "", {"--check"});
  EXPECT_EQ(result.exit_status, 1);
  const std::string no_setup = " (HOPGAT.DAT could not be read)";
  EXPECT_EQ(
      lines_of(result.out),
      with_map_line({
          "hopgat: File not found (53): " + n.door_file("HOPGAT.DAT") +
              ", reading the door's setup in the door directory",
          "hopgat: not checked: reading PCBOARD.DAT named on line 2 of HOPGAT.DAT" + no_setup,
          "hopgat: not checked: reading PCBOARD.SYS named on line 1 of HOPGAT.DAT" + no_setup,
          "hopgat: not checked: setting the speed of the serial port" + no_setup,
          "hopgat: not checked: opening the serial port named in item 52 of PCBOARD.DAT" + no_setup,
          "hopgat: File not found (53): " + n.door_file("BOARDID.CFG") +
              ", reading the board's names in the door directory",
          kNoMarkLine,
          "hopgat: ok: " + n.door_file("DORINFO1.DEF") +
              ", writing the drop file in the door directory",
          "hopgat: not checked: adding the caller to the usage log named on line 4 of "
          "HOPGAT.DAT" +
              no_setup,
          "hopgat: ok: " + n.door_file("HOPGAT.ERR") +
              ", writing the crash report in the door directory",
      }));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "the check wrote a file";
}

// A broken board: what spoils it, and the one line of the check that names it.
struct BrokenBoard {
  const char* name;
  std::function<void(testing::TempDir&, SampleBoard&, const std::string& designation)> spoil;
  std::function<std::string(const Names&)> named;
  // Why the case cannot be shown with the Windows programs, or nullptr.
  const char* posix_only = nullptr;
};

void PrintTo(const BrokenBoard& b, std::ostream* out) { *out << b.name; }

class HopgatCheckBrokenTest : public HopgatCheckTest,
                              public ::testing::WithParamInterface<BrokenBoard> {};

TEST_P(HopgatCheckBrokenTest, FailsWithTheBrokenPartNamedAndChangesNothing) {
  const BrokenBoard& broken = GetParam();
  if (broken.posix_only != nullptr) HOPGATE_POSIX_PROGRAMS_ONLY(broken.posix_only);
  testing::write_sample_board(dir.path(), board);
  broken.spoil(dir, board, line.designation());
  const auto before = files_under(dir.path());
  testing::ProgramResult result = testing::run_program(HOPGAT_PATH, dir.path(), "", {"--check"});
  EXPECT_EQ(result.exit_status, 1);
  const std::vector<std::string> lines = lines_of(result.out);
  EXPECT_EQ(lines.size(), 10U + testing::default_map_check_lines().size()) << result.out;
  const std::string named = broken.named(names());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), named), 1) << result.out;
  for (const std::string& shown : lines) {
    EXPECT_TRUE(shown == named || shown.starts_with("hopgat: ok: ") ||
                shown.starts_with("hopgat: not checked: "))
        << shown;
  }
  EXPECT_EQ(files_under(dir.path()), before);
  EXPECT_EQ(line.read_all(), "");
}

void write_setup(testing::TempDir& dir, const SampleBoard& board, const std::string& sys,
                 const std::string& dat) {
  dir.write("HOPGAT.DAT", testing::door_setup_text(sys, dat, board));
}

void item_52(testing::TempDir& dir, SampleBoard& board, const std::string& designation) {
  dir.write("PCB/PCBOARD.DAT", board.pcboard_dat.serial_device(designation).text());
}

using Dir = testing::TempDir&;
using Board = SampleBoard&;
using Text = const std::string&;
using N = const Names&;
const char kPortStep[] = ", opening the serial port named in item 52 of PCBOARD.DAT";
const std::string kNoSuchDevice = testing::kWindowsPrograms ? "" : ": no such device";
// A name of this host's own form for a device that is no serial port, and one for no device.
const std::string kNoTerminal = testing::kWindowsPrograms ? "\\\\.\\NUL" : "/dev/null";
const std::string kMisspelt = testing::kWindowsPrograms ? "CMO3" : "/dev/pst/3";
const std::string kNullDevice = testing::kWindowsPrograms ? "NUL" : "/dev/null";

INSTANTIATE_TEST_SUITE_P(
    Table, HopgatCheckBrokenTest,
    ::testing::Values(
        BrokenBoard{"DefaultPcbDatPathWhereThereIsNoSuchDirectory",
                    [](Dir d, Board b, Text) {
                      write_setup(d, b, d / "PCB/PCBOARD.SYS", "C:\\PCB\\PCBOARD.DAT");
                    },
                    [](N) {
                      return std::string("hopgat: Path not found (76): C:\\PCB\\PCBOARD.DAT") +
                             (testing::kWindowsPrograms ? "" : " (/PCB/PCBOARD.DAT)") +
                             ", reading PCBOARD.DAT named on line 2 of HOPGAT.DAT";
                    }},
        BrokenBoard{"PcbDatOf105Items",
                    [](Dir d, Board, Text) {
                      d.write("PCB/PCBOARD.DAT", testing::PcbDatBuilder(105).text());
                    },
                    [](N n) {
                      return "hopgat: Input past end (62): " + n.with_host("/PCB/PCBOARD.DAT") +
                             ", reading PCBOARD.DAT named on line 2 of HOPGAT.DAT: it holds "
                             "fewer than the 106 items read";
                    }},
        BrokenBoard{"PcbSysOf100Bytes",
                    [](Dir d, Board b, Text) {
                      d.write("PCB/PCBOARD.SYS", b.caller.bytes().substr(0, 100));
                    },
                    [](N n) {
                      return "hopgat: Input past end (62): " + n.with_host("/PCB/PCBOARD.SYS") +
                             ", reading PCBOARD.SYS named on line 1 of HOPGAT.DAT: it is shorter "
                             "than the 128 bytes of a caller record";
                    }},
        // On Windows the speed is tried on the port itself.
        BrokenBoard{"SpeedTheHostCannotSet",
                    [](Dir d, Board b, Text) {
                      b.baud_rate = "960";
                      write_setup(d, b, d / "PCB/PCBOARD.SYS", d / "PCB/PCBOARD.DAT");
                    },
                    [](N) {
                      return std::string(
                          "hopgat: Illegal function call (5): speed 960 on line 3 "
                          "of HOPGAT.DAT is not one the serial line can take, "
                          "setting the speed of the serial port");
                    }},
        BrokenBoard{"SpeedThatIsNoNumber",
                    [](Dir d, Board b, Text) {
                      b.baud_rate = "fast";
                      write_setup(d, b, d / "PCB/PCBOARD.SYS", d / "PCB/PCBOARD.DAT");
                    },
                    [](N) {
                      return std::string(
                          "hopgat: Illegal function call (5): speed fast on line 3 "
                          "of HOPGAT.DAT is not a number of bits per second, "
                          "setting the speed of the serial port");
                    }},
        BrokenBoard{"DesignationWithoutItsColon",
                    [](Dir d, Board b, Text designation) { item_52(d, b, designation); },
                    [](N n) {
                      return "hopgat: Device unavailable (68): port designation " + n.designation +
                             " in item 52 of PCBOARD.DAT does not end in its colon" + kPortStep;
                    }},
        BrokenBoard{"DesignationWithMoreAfterItsColon",
                    [](Dir d, Board b, Text designation) { item_52(d, b, designation + ":x"); },
                    [](N n) {
                      return "hopgat: Illegal function call (5): port designation " +
                             n.designation +
                             ":x in item 52 of PCBOARD.DAT holds more after its "
                             "colon" +
                             kPortStep;
                    }},
        BrokenBoard{"DesignationMisspelt",
                    [](Dir d, Board b, Text) { item_52(d, b, kMisspelt + ":"); },
                    [](N) {
                      return "hopgat: Device unavailable (68): " +
                             (testing::kWindowsPrograms
                                  ? "port designation " + kMisspelt +
                                        ": in item 52 of PCBOARD.DAT names no serial port of "
                                        "this host"
                                  : kMisspelt + ": (" + kMisspelt + ")") +
                             kPortStep + kNoSuchDevice;
                    }},
        BrokenBoard{"DesignationOfANonTerminal",
                    [](Dir d, Board b, Text) { item_52(d, b, kNoTerminal + ":"); },
                    [](N) {
                      return "hopgat: Device unavailable (68): " + kNoTerminal + ": (" +
                             kNoTerminal + ")" + kPortStep + ": not a terminal";
                    }},
        BrokenBoard{"DesignationOfAFifoNobodyReads",
                    [](Dir d, Board b, Text) {
                      ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0);
                      item_52(d, b, d / "fifo:");
                    },
                    [](N n) {
                      return "hopgat: Device unavailable (68): " + n.given + "/fifo: (" + n.given +
                             "/fifo)" + kPortStep + ": not a terminal";
                    },
                    "a port is named COMn: or \\\\.\\name: on Windows, never by a path to a FIFO"},
        BrokenBoard{"SerialPortWithNothingBehindIt",
                    [](Dir d, Board b, Text) {
                      static testing::LockedPty locked;
                      item_52(d, b, locked.device() + ":");
                      d.write("locked", locked.device());
                    },
                    [](N n) {
                      const std::string device = testing::read_host_file(n.given + "/locked");
                      return "hopgat: Device I/O error (57): " + device + ": (" + device + ")" +
                             kPortStep + ": nothing answers behind it";
                    },
                    "Wine turns the EIO of a pseudo-terminal with nothing behind it into "
                    "ERROR_NOACCESS, not the I/O error a port without hardware gives"},
        BrokenBoard{"NoBoardId",
                    [](Dir d, Board, Text) { std::filesystem::remove(d / "BOARDID.CFG"); },
                    [](N n) {
                      return "hopgat: File not found (53): " + n.door_file("BOARDID.CFG") +
                             ", reading the board's names in the door directory";
                    }},
        BrokenBoard{"LogNameOfADevice",
                    [](Dir d, Board b, Text) {
                      b.log_answer = "y";
                      b.log_file_name = kNullDevice;
                      write_setup(d, b, d / "PCB/PCBOARD.SYS", d / "PCB/PCBOARD.DAT");
                    },
                    [](N) {
                      return "hopgat: Path/File access error (75): " + kNullDevice +
                             (testing::kWindowsPrograms ? " (\\\\.\\NUL)" : "") +
                             ", adding the caller to the usage log named on line 4 of "
                             "HOPGAT.DAT: a device, not a regular file";
                    }},
        BrokenBoard{"LogNameOfTheDoorsOwnSetup",
                    [](Dir d, Board b, Text) {
                      b.log_answer = "Y";
                      b.log_file_name = "hopgat.dat";
                      write_setup(d, b, d / "PCB/PCBOARD.SYS", d / "PCB/PCBOARD.DAT");
                    },
                    [](N n) {
                      return "hopgat: Path/File access error (75): hopgat.dat (" +
                             n.host_path("HOPGAT.DAT") +
                             "), adding the caller to the usage log named on line 4 of "
                             "HOPGAT.DAT: the door's own file HOPGAT.DAT";
                    }},
        BrokenBoard{"LogNameWithABlank",
                    [](Dir d, Board b, Text) {
                      b.log_answer = "Y";
                      b.log_file_name = "DOOR LOG.TXT";
                      write_setup(d, b, d / "PCB/PCBOARD.SYS", d / "PCB/PCBOARD.DAT");
                    },
                    [](N n) {
                      return "hopgat: Bad file name (64): " + n.door_file("DOOR LOG.TXT") +
                             ", adding the caller to the usage log named on line 4 "
                             "of HOPGAT.DAT: a blank, which the log's command lines cannot carry";
                    }},
        BrokenBoard{"LogDirectoryMissing",
                    [](Dir d, Board b, Text) {
                      b.log_answer = "Y";
                      b.log_file_name = "LOGS\\DOOR.LOG";
                      write_setup(d, b, d / "PCB/PCBOARD.SYS", d / "PCB/PCBOARD.DAT");
                    },
                    [](N n) {
                      return "hopgat: Path not found (76): LOGS\\DOOR.LOG (" +
                             n.host_path(testing::kWindowsPrograms ? "LOGS\\DOOR.LOG"
                                                                   : "LOGS/DOOR.LOG") +
                             "), adding the caller to the usage log named on line 4 of HOPGAT.DAT";
                    }}),
    [](const ::testing::TestParamInfo<BrokenBoard>& param) {
      return std::string(param.param.name);
    });

// PCBOARD.SYS named with a wildcard fails its own check, and does not keep the log's check
// from finding that the log is PCBOARD.DAT.
TEST_F(HopgatCheckTest, LogNamedAsPcboardDatIsRefusedWhenPcboardSysCannotBeLookedAt) {
  board.log_answer = "Y";
  board.log_file_name = dir / "PCB/PCBOARD.DAT";
  testing::write_sample_board(dir.path(), board);
  write_setup(dir, board, dir / "PCB/PCBOARD*.SYS", dir / "PCB/PCBOARD.DAT");
  const auto before = files_under(dir.path());
  const testing::ProgramResult result =
      testing::run_program(HOPGAT_PATH, dir.path(), "", {"--check"});
  EXPECT_EQ(result.exit_status, 1);
  const std::vector<std::string> lines = lines_of(result.out);
  const auto line_of = [&](const std::string& start, const std::string& end) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& shown) {
      return shown.starts_with(start) && shown.ends_with(end);
    });
  };
  EXPECT_EQ(line_of("hopgat: Bad file name (64): " + dir / "PCB/PCBOARD*.SYS",
                    ", reading PCBOARD.SYS named on line 1 of HOPGAT.DAT"),
            1)
      << result.out;
  EXPECT_EQ(line_of("hopgat: Path/File access error (75): " + dir / "PCB/PCBOARD.DAT",
                    ", adding the caller to the usage log named on line 4 of HOPGAT.DAT: the "
                    "door's own file PCBOARD.DAT"),
            1)
      << result.out;
  EXPECT_EQ(files_under(dir.path()), before);
}

namespace fs = std::filesystem;

// What can stand at the name of a file that a run writes in the door directory.
struct AtNameCase {
  std::string what;
  const char* file;  // DORINFO1.DEF or HOPGAT.ERR
  bool written;      // whether a run writes the file there
  std::function<void(testing::TempDir& dir, testing::TempDir& elsewhere, const std::string& file)>
      plant;
};

void PrintTo(const AtNameCase& c, std::ostream* out) { *out << c.what; }

class HopgatCheckAtNameTest : public HopgatCheckTest,
                              public ::testing::WithParamInterface<AtNameCase> {
 protected:
  testing::TempDir elsewhere;  // where the links lead
};

// The check's line for the file is ok exactly when a run then writes it, and otherwise the
// very line with which the run fails. The crash report is met by a run that fails: its
// PCBOARD.SYS taken away after the check.
TEST_P(HopgatCheckAtNameTest, CheckIsOkExactlyWhenTheRunWritesTheFile) {
  const AtNameCase& c = GetParam();
  const std::string what = c.what;
  if (what.find("link") != std::string::npos || what.find("fifo") != std::string::npos ||
      what.find("socket") != std::string::npos) {
    HOPGATE_POSIX_PROGRAMS_ONLY(
        "Wine shows a host link as the file it leads to, and a FIFO or socket not as one");
  }
  testing::write_sample_board(dir.path(), board);
  c.plant(dir, elsewhere, c.file);
  // What stands at the name stays of its kind: a run replaces a file, or a link's file.
  const fs::file_type planted = c.written && !fs::is_symlink(dir / c.file)
                                    ? fs::file_type::regular
                                    : fs::symlink_status(dir / c.file).type();
  const std::string file = c.file;
  const bool drop_file = file == "DORINFO1.DEF";
  const std::string doing = drop_file ? "writing the drop file in the door directory"
                                      : "writing the crash report in the door directory";
  const std::string subject = names().door_file(file) + ", " + doing;
  const std::string line_for_it =
      c.written ? "hopgat: ok: " + subject : "hopgat: Path/File access error (75): " + subject;

  testing::ProgramResult check = testing::run_program(HOPGAT_PATH, dir.path(), "", {"--check"});
  const std::vector<std::string> lines = lines_of(check.out);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), line_for_it), 1) << check.out;
  // Every other check of the sample board is ok.
  EXPECT_EQ(check.exit_status, c.written ? 0 : 1) << check.out;

  if (!drop_file) std::filesystem::remove(dir / "PCB/PCBOARD.SYS");
  testing::ProgramResult run = testing::run_program(HOPGAT_PATH, dir.path());
  (void)line.read_all(std::chrono::milliseconds(20));
  const std::vector<std::string> told = lines_of(run.err);
  if (drop_file) {
    EXPECT_EQ(run.exit_status, c.written ? 0 : 1) << run.err;
    if (!c.written) {
      ASSERT_FALSE(told.empty());
      EXPECT_EQ(told.front(), line_for_it);
    }
  } else {
    EXPECT_EQ(run.exit_status, c.written ? 1 : 2) << run.err;
    ASSERT_EQ(told.size(), c.written ? 1U : 2U) << run.err;
    if (!c.written) {
      EXPECT_EQ(told.back(), line_for_it);
    }
  }
  const std::filesystem::path at = dir / c.file;
  if (c.written) {
    // Through a link, the file it leads to is the one written, and the link stays.
    const std::string content = testing::read_host_file(at);
    if (drop_file) {
      EXPECT_TRUE(content.starts_with("The Heron's Nest BBS!\r\nOrlin\r\n")) << content;
    } else {
      EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 16) << content;
    }
  }
  EXPECT_EQ(fs::symlink_status(at).type(), planted) << "what stood there was changed";
}

void make_socket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

using Here = testing::TempDir&;
using There = testing::TempDir&;
using Name = const std::string&;

std::vector<AtNameCase> at_name_cases() {
  std::vector<AtNameCase> cases;
  for (const char* file : {"DORINFO1.DEF", "HOPGAT.ERR"}) {
    const std::string prefix = std::string(file) == "DORINFO1.DEF" ? "drop file " : "report ";
    const auto add = [&](const std::string& what, bool written, auto plant) {
      cases.push_back({prefix + what, file, written, plant});
    };
    add("missing", true, [](Here, There, Name) {});
    add("a regular file", true, [](Here d, There, Name f) { d.write(f, "earlier\r\n"); });
    add("a link to a regular file", true, [](Here d, There e, Name f) {
      e.write("target", "earlier\r\n");
      fs::create_symlink(e / "target", d / f);
    });
    add("a dangling link", false,
        [](Here d, There e, Name f) { fs::create_symlink(e / "none", d / f); });
    add("a directory", false, [](Here d, There, Name f) { d.make_dir(f); });
    add("a link to a directory", false,
        [](Here d, There e, Name f) { fs::create_symlink(e.path(), d / f); });
    add("a link to the null device", false,
        [](Here d, There, Name f) { fs::create_symlink("/dev/null", d / f); });
    add("a fifo", false,
        [](Here d, There, Name f) { ASSERT_EQ(::mkfifo((d / f).c_str(), 0600), 0); });
    add("a socket", false, [](Here d, There, Name f) { make_socket(d / f); });
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, HopgatCheckAtNameTest, ::testing::ValuesIn(at_name_cases()),
                         testing::name_by(&AtNameCase::what));

// The mark hopinst leaves while a save is under way, found after a save that did not end.
TEST_F(HopgatCheckTest, MarkOfAnUnendedSaveIsAFailureThatSaysThePairMayBeMixed) {
  testing::write_sample_board(dir.path(), board);
  dir.write("hopinst.sav", "mark\r\n");
  const auto before = files_under(dir.path());
  testing::ProgramResult result = testing::run_program(HOPGAT_PATH, dir.path(), "", {"--check"});
  EXPECT_EQ(result.exit_status, 1);
  std::vector<std::string> expected =
      sample_lines("hopgat: ok: log answer N on line 5 of HOPGAT.DAT, keeping no usage log");
  std::replace(expected.begin(), expected.end(), std::string(kNoMarkLine),
               "hopgat: " + names().door_file("hopinst.sav") +
                   " is there: the last save did not end, and HOPGAT.DAT and "
                   "BOARDID.CFG may not belong together (run hopinst and save again), looking "
                   "for the mark of a save by hopinst that did not end");
  EXPECT_EQ(lines_of(result.out), expected);
  EXPECT_EQ(files_under(dir.path()), before);
  // A run is not held up by it.
  testing::ProgramResult run = testing::run_program(HOPGAT_PATH, dir.path());
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");

  // A directory under the mark's name is no mark, but the next save refuses it.
  fs::remove(dir / "hopinst.sav");
  dir.make_dir("hopinst.sav");
  result = testing::run_program(HOPGAT_PATH, dir.path(), "", {"--check"});
  EXPECT_EQ(result.exit_status, 1);
  const std::vector<std::string> lines = lines_of(result.out);
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "hopgat: Path/File access error (75): " + names().door_file("hopinst.sav") +
                           ", looking for the mark of a save by hopinst that did "
                           "not end"),
            1)
      << result.out;
}

TEST_F(HopgatCheckTest, ReadOnlyDoorDirectoryFailsTheCheckAndTheRunTellsBothFiles) {
  HOPGATE_POSIX_PROGRAMS_ONLY(
      "Wine lets a program open a directory for adding files whatever its mode or a read-only "
      "mount says, so the check cannot be shown failing there");
  // The superuser is refused only by a read-only mount; any other user by the mode.
  const bool superuser = ::geteuid() == 0;
  std::optional<testing::SmallDisk> disk;
  if (superuser) disk.emplace(dir.path(), 1024 * 1024);
  if (disk && !disk->mounted()) GTEST_SKIP() << "no tmpfs mount on this host";
  testing::write_sample_board(dir.path(), board);
  if (superuser) {
    ASSERT_TRUE(disk->make_read_only());
  } else {
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
  }
  const Names n = names();
  const std::string drop_line = "hopgat: Permission denied (70): " + n.door_file("DORINFO1.DEF") +
                                ", writing the drop file in the door directory";

  testing::ProgramResult check = testing::run_program(HOPGAT_PATH, dir.path(), "", {"--check"});
  EXPECT_EQ(check.exit_status, 1);
  const std::vector<std::string> lines = lines_of(check.out);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), drop_line), 1) << check.out;

  // The run the check warned of: the caller has had the banner, then neither file can be
  // written, and standard error names both.
  testing::ProgramResult run = testing::run_program(HOPGAT_PATH, dir.path());
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.err, testing::plain_screen(drop_line + "\nhopgat: Permission denied (70): " +
                                           n.door_file("HOPGAT.ERR") +
                                           ", writing the crash report in the door directory\n"));
  if (!superuser) {
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
  }
}

}  // namespace
}  // namespace hopgate
