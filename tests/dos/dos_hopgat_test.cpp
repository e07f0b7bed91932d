// HOPGAT.EXE of the DOS build in DOSBox, on a board laid out as a DOS sysop keeps it, with the
// test as the caller at the far end of COM1: the drop file byte for byte, the banner's bytes
// as the caller gets them, each failure's report and errorlevel.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "door/crash_report.h"
#include "tests/dos/support/dos_board.h"
#include "tests/dos/support/dos_machine.h"
#include "tests/support/sample_board.h"
#include "tests/support/test_name.h"

namespace hopgate {
namespace {

using testing::CallerLine;
using testing::DosMachine;
using testing::DosRunResult;
using testing::SampleBoard;

const char kCallerBanner[] =
    "`Hopgate!'      Version 4.6 Beta 11/25/90 13:54:40\r\n"
    " \r\n \r\n \r\n \r\n \r\n \r\n"
    "Door Now Loading!\r\n";

const char kRemoteDropFile[] =
    "The Heron's Nest BBS!\r\nOrlin\r\nShoemaker\r\nCOM1\r\n2400  BAUD,N,8,1\r\n0\r\n"
    "JOHN\r\nsmith\r\nUnused, Line\r\n1\r\n20\r\n 45 \r\n";

std::string door(const std::string& name) { return std::string(testing::kDoorDir) + "\\" + name; }

std::string messages(const DosRunResult& result, const DosMachine& dos) {
  return testing::what_the_run_left(dos, result);
}

struct CallerCase {
  const char* what;
  std::string speed;
  CallerLine line;
  bool local;
  const char* drop_file;
};

class DosHopgatCallerTest : public ::testing::TestWithParam<CallerCase> {};

TEST_P(DosHopgatCallerTest, CallerGetsTheBannerAndTheDoorItsDropFile) {
  const CallerCase& c = GetParam();
  DosMachine dos;
  SampleBoard board;
  board.baud_rate = c.speed;
  if (c.local) {
    board.caller.connect_text("Local")
        .baud_text("19200")
        .graphics_letter("N")
        .minutes_left(-1)
        .first_name("sysop")
        .full_name("sysop person");
  }
  testing::put_board(dos, board);
  testing::put_programs(dos);
  const DosRunResult result = dos.run({testing::kToDoor, testing::hopgat_command()}, c.line);
  ASSERT_FALSE(result.timed_out) << messages(result, dos);
  EXPECT_EQ(result.errorlevels[1], 0) << messages(result, dos);
  EXPECT_EQ(result.caller_bytes, kCallerBanner);
  ASSERT_TRUE(dos.exists(door("DORINFO1.DEF"))) << messages(result, dos);
  EXPECT_EQ(dos.read(door("DORINFO1.DEF")), c.drop_file);
  EXPECT_FALSE(dos.exists(door("HOPGAT.ERR")));
  EXPECT_EQ(testing::run_file(dos, "ERR.TXT"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, DosHopgatCallerTest,
    ::testing::Values(
        CallerCase{"remote caller at 2400", "2400", CallerLine::kTransparent, false,
                   kRemoteDropFile},
        // DOS sees neither CTS nor DSR on this line: the banner goes out all the same.
        CallerCase{"remote caller at 19200 on a line without its states", "19200",
                   CallerLine::kInBand, false, kRemoteDropFile},
        CallerCase{"local caller", "19200", CallerLine::kTransparent, true,
                   "The Heron's Nest BBS!\r\nOrlin\r\nShoemaker\r\nCOM0\r\n0 BAUD,N,8,1\r\n0\r\n"
                   "SYSOP\r\nperson\r\nUnused, Line\r\n0\r\n20\r\n-1 \r\n"}),
    testing::name_by(&CallerCase::what));

// A failing run: what the board is given, what HOPGAT says, and whether the caller has had
// the banner by then.
struct FailureCase {
  const char* what;
  void (*spoil)(const DosMachine&, SampleBoard&);
  const char* cause;
  std::string told;  // the line on standard error up to the step
  std::string step;  // and the step, to the line's end
  bool banner_sent;
  bool drop_file_spoilt = false;  // the old drop file is not there to keep
};

void setup_naming(const DosMachine& dos, const SampleBoard& board, const std::string& sys,
                  const std::string& dat) {
  dos.write(door("HOPGAT.DAT"), testing::door_setup_text(sys, dat, board));
}

const char kNotFound[] = "Configuration Error: File Not Found";
const char kBadName[] = "Configuration Error: Bad File Name";
const char kUnknown[] = "Cause Of Error Unknown";

class DosHopgatFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(DosHopgatFailureTest, EndsInTheCrashReportWithErrorlevelOneAndKeepsTheOldDropFile) {
  const FailureCase& c = GetParam();
  DosMachine dos;
  SampleBoard board;
  testing::put_board(dos, board);
  testing::put_programs(dos);
  dos.write(door("DORINFO1.DEF"), "from an earlier run\r\n");
  c.spoil(dos, board);
  // The screen to a file (DosScreenTest reads the console's): plain lines, and no pause for a
  // sysop who is not there.
  const DosRunResult result =
      dos.run({testing::kToDoor, testing::with_output_to("OUT.TXT", "ERR.TXT", "HOPGAT.EXE")});
  ASSERT_FALSE(result.timed_out) << messages(result, dos);
  EXPECT_EQ(result.errorlevels[1], 1) << messages(result, dos);
  EXPECT_EQ(result.caller_bytes, c.banner_sent ? kCallerBanner : "");
  if (!c.drop_file_spoilt) {
    EXPECT_EQ(dos.read(door("DORINFO1.DEF")), "from an earlier run\r\n");
  }

  // One line on standard error: the failure, its code, the name as the setup gives it (with
  // the full DOS name where it gives less), the step.
  const std::string told = c.told + c.step;
  EXPECT_EQ(testing::run_file(dos, "ERR.TXT"), told + "\n");
  const std::string screen = testing::run_file(dos, "OUT.TXT");
  EXPECT_NE(screen.find("It Is Because: \n" + std::string(c.cause) + "\n" + told + "\n"),
            std::string::npos)
      << screen;
  EXPECT_EQ(screen.find('\x1b'), std::string::npos) << screen;

  // HOPGAT.ERR: its fifteen lines, dated by the DOS clock, and the same line.
  ASSERT_TRUE(dos.exists(door("HOPGAT.ERR"))) << messages(result, dos);
  const std::string report = dos.read(door("HOPGAT.ERR"));
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < report.size();) {
    const std::size_t end = report.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << report;
    lines.push_back(report.substr(at, end - at));
    at = end + 2;
  }
  std::vector<std::string> want = crash_report_lines(c.cause, LocalTime{}, told);
  ASSERT_EQ(lines.size(), want.size()) << report;
  EXPECT_TRUE(std::regex_match(lines[3], std::regex("DATE: (0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])"
                                                    "-[0-9]{4}     TIME: ([01][0-9]|2[0-3]):"
                                                    "[0-5][0-9]:[0-5][0-9]")))
      << lines[3];
  want[3] = lines[3];
  EXPECT_EQ(lines, want);
}

const char kSetupStep[] = ", reading the door's setup in the door directory";
const char kPcbDatStep[] = ", reading PCBOARD.DAT named on line 2 of HOPGAT.DAT";
const char kPcbSysStep[] = ", reading PCBOARD.SYS named on line 1 of HOPGAT.DAT";
const char kPortStep[] =
    ", greeting the caller over the serial port named in item 52 of PCBOARD.DAT";
const char kBoardIdStep[] = ", reading the board's names in the door directory";
const char kDropFileStep[] = ", writing the drop file in the door directory";

INSTANTIATE_TEST_SUITE_P(
    Table, DosHopgatFailureTest,
    ::testing::Values(
        FailureCase{"no setup",
                    [](const DosMachine& d, SampleBoard&) { d.remove(door("HOPGAT.DAT")); },
                    kNotFound, "hopgat: File not found (53): HOPGAT.DAT (C:\\DOOR\\HOPGAT.DAT)",
                    kSetupStep, false},
        FailureCase{"misspelt PCBOARD.DAT",
                    [](const DosMachine& d, SampleBoard& b) {
                      setup_naming(d, b, testing::kPcbSys, "C:\\PCB\\PCBORD.DAT");
                    },
                    kNotFound, "hopgat: File not found (53): C:\\PCB\\PCBORD.DAT", kPcbDatStep,
                    false},
        FailureCase{"PCBOARD.DAT in a directory that is not there",
                    [](const DosMachine& d, SampleBoard& b) {
                      setup_naming(d, b, testing::kPcbSys, "C:\\NOPCB\\PCBOARD.DAT");
                    },
                    kUnknown, "hopgat: Path not found (76): C:\\NOPCB\\PCBOARD.DAT", kPcbDatStep,
                    false},
        FailureCase{"PCBOARD.SYS named by no file name",
                    [](const DosMachine& d, SampleBoard& b) {
                      setup_naming(d, b, "PCB|SYS", testing::kPcbDat);
                    },
                    kBadName, "hopgat: Bad file name (64): PCB|SYS", kPcbSysStep, false},
        FailureCase{
            "PCBOARD.SYS of 100 bytes",
            [](const DosMachine& d, SampleBoard& b) {
              d.write("PCB\\PCBOARD.SYS", b.caller.bytes().substr(0, 100));
            },
            kUnknown, "hopgat: Input past end (62): C:\\PCB\\PCBOARD.SYS",
            std::string(kPcbSysStep) + ": it is shorter than the 128 bytes of a caller record",
            false},
        // DOSBox's BIOS lists COM1 and COM2 only.
        FailureCase{"port the BIOS does not list",
                    [](const DosMachine& d, SampleBoard& b) {
                      b.pcboard_dat.serial_device("COM3:");
                      d.write("PCB\\PCBOARD.DAT", b.pcboard_dat.text());
                    },
                    kUnknown, "hopgat: Device unavailable (68): COM3: (COM3)",
                    std::string(kPortStep) + ": no such device", false},
        FailureCase{"no BOARDID.CFG",
                    [](const DosMachine& d, SampleBoard&) { d.remove(door("BOARDID.CFG")); },
                    kNotFound, "hopgat: File not found (53): BOARDID.CFG (C:\\DOOR\\BOARDID.CFG)",
                    kBoardIdStep, true},
        FailureCase{"drop file that is a directory",
                    [](const DosMachine& d, SampleBoard&) {
                      d.remove(door("DORINFO1.DEF"));
                      d.make_dir(door("DORINFO1.DEF"));
                      d.write(door("DORINFO1.DEF\\KEEP.TXT"), "from an earlier run\r\n");
                    },
                    kUnknown,
                    "hopgat: Path/File access error (75): DORINFO1.DEF (C:\\DOOR\\DORINFO1.DEF)",
                    kDropFileStep, true, true}),
    testing::name_by(&FailureCase::what));

const std::regex kLogEntry(
    "\\*{36}\r\nProgram Used:\r\nTime: ([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]\r\n"
    "Date: (0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])-[0-9]{4}\r\nUsed By: JOHN smith\r\n"
    "\\*{36}\r\n");
constexpr std::size_t kLogEntrySize = 38 + 15 + 16 + 18 + 21 + 38;

std::string old_log_bytes() {
  std::string bytes = "an old entry\r\n\x1A";
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  return bytes + "no line end";
}

const std::vector<std::string> kProgramFiles{"CWSDPMI.EXE", "HOPGAT.EXE", "HOPINST.EXE"};

std::vector<std::string> with(std::vector<std::string> names,
                              std::initializer_list<const char*> more) {
  names.insert(names.end(), more.begin(), more.end());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DosHopgatUsageLogTest, NewestEntryFirstAndTheOldLogKeptByteForByte) {
  DosMachine dos;
  SampleBoard board;
  board.log_answer = "Y";
  testing::put_board(dos, board);
  testing::put_programs(dos);
  dos.write(door("HOPGAT.LOG"), old_log_bytes());
  const DosRunResult result =
      dos.run({testing::kToDoor, testing::hopgat_command(), testing::hopgat_command()});
  ASSERT_FALSE(result.timed_out) << messages(result, dos);
  EXPECT_EQ(result.errorlevels, (std::vector<int>{0, 0, 0})) << messages(result, dos);
  const std::string log = dos.read(door("HOPGAT.LOG"));
  ASSERT_EQ(log.size(), 2 * kLogEntrySize + old_log_bytes().size()) << log;
  EXPECT_TRUE(std::regex_match(log.substr(0, kLogEntrySize), kLogEntry)) << log;
  EXPECT_TRUE(std::regex_match(log.substr(kLogEntrySize, kLogEntrySize), kLogEntry)) << log;
  EXPECT_EQ(log.substr(2 * kLogEntrySize), old_log_bytes());
  // No working file left beside the log: only the lock file stays.
  EXPECT_EQ(dos.names_in(testing::kDoorDir),
            with(kProgramFiles,
                 {"BOARDID.CFG", "DORINFO1.DEF", "HOPGAT.DAT", "HOPGAT.LOG", "HOPLOG.LCK"}));
  EXPECT_EQ(result.caller_bytes, std::string(kCallerBanner) + kCallerBanner);
}

TEST(DosHopgatUsageLogTest, LogThatCannotBeWrittenStillLetsTheDoorRunWithErrorlevelThree) {
  DosMachine dos;
  SampleBoard board;
  board.log_answer = "Y";
  board.log_file_name = "LOGS";
  testing::put_board(dos, board);
  testing::put_programs(dos);
  dos.make_dir(door("LOGS"));
  const DosRunResult result = dos.run({testing::kToDoor, testing::hopgat_command()});
  ASSERT_FALSE(result.timed_out) << messages(result, dos);
  EXPECT_EQ(result.errorlevels[1], 3) << messages(result, dos);
  EXPECT_EQ(dos.read(door("DORINFO1.DEF")), kRemoteDropFile);
  EXPECT_EQ(result.caller_bytes, kCallerBanner);
  EXPECT_TRUE(testing::run_file(dos, "ERR.TXT")
                  .starts_with(
                      "hopgat: Usage log refused, no entry made: Path/File access error (75): LOGS "
                      "(C:\\DOOR\\LOGS), looking at the usage log named on line 4 of HOPGAT.DAT: a "
                      "directory, not a regular file\n"))
      << testing::run_file(dos, "ERR.TXT");
  EXPECT_FALSE(dos.exists(door("HOPGAT.ERR")));
}

TEST(DosHopgatStatusTest, ReportThatCannotBeWrittenEndsWithErrorlevelTwo) {
  DosMachine dos;
  testing::put_programs(dos);  // and no setup
  dos.make_dir(door("HOPGAT.ERR"));
  const DosRunResult result = dos.run({testing::kToDoor, testing::hopgat_command()});
  ASSERT_FALSE(result.timed_out) << messages(result, dos);
  EXPECT_EQ(result.errorlevels[1], 2) << messages(result, dos);
  EXPECT_EQ(result.caller_bytes, "");
}

TEST(DosHopgatStatusTest, HelpIsAnsweredAndOptionsItDoesNotTakeDoNothing) {
  DosMachine dos;
  SampleBoard board;
  testing::put_board(dos, board);
  testing::put_programs(dos);
  const std::vector<std::string> before = dos.names_in(testing::kDoorDir);
  const DosRunResult result =
      dos.run({testing::kToDoor, testing::with_output_to("HELP.TXT", "HELPERR.TXT", "HOPGAT /?"),
               testing::with_output_to("MAP.TXT", "MAPERR.TXT", "HOPGAT --map C:\\HOP.MAP"),
               testing::with_output_to("ODD.TXT", "ODDERR.TXT", "HOPGAT --odd")});
  ASSERT_FALSE(result.timed_out) << messages(result, dos);
  EXPECT_EQ(result.errorlevels, (std::vector<int>{0, 0, 64, 64})) << result.dosbox_log;
  EXPECT_TRUE(testing::run_file(dos, "HELP.TXT").starts_with("Usage: hopgat "))
      << testing::run_file(dos, "HELP.TXT");
  EXPECT_NE(testing::run_file(dos, "HELP.TXT").find("Exit status: 0 done, 1 failed"),
            std::string::npos);
  EXPECT_EQ(testing::run_file(dos, "HELPERR.TXT"), "");
  // DOS names are the system's own: there is no host map to give.
  EXPECT_EQ(testing::run_file(dos, "MAPERR.TXT"),
            "hopgat: --map is not taken here: drive letters and COM ports are this system's "
            "own\n");
  EXPECT_EQ(testing::run_file(dos, "ODDERR.TXT"),
            "hopgat: no such option: --odd\n"
            "Usage: hopgat [--map FILE] [--check | --help | --version]\n");
  EXPECT_EQ(dos.names_in(testing::kDoorDir), before);
  EXPECT_EQ(result.caller_bytes, "");
}

// All that --check said, standard output and standard error, as lines.
std::vector<std::string> check_lines(const DosMachine& dos, const std::string& out,
                                     const std::string& err) {
  std::vector<std::string> lines;
  for (const std::string& name : {out, err}) {
    const std::string text = testing::run_file(dos, name);
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(at, end - at));
      at = end + 1;
    }
  }
  return lines;
}

bool has_line(const std::vector<std::string>& lines, const std::string& start,
              const std::string& part) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.starts_with(start) && line.find(part) != std::string::npos;
  });
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(DosHopgatCheckTest, OkForEachFileThenTheMissingOneNamedAndNothingSentOrWritten) {
  DosMachine dos;
  SampleBoard board;
  board.log_answer = "Y";
  testing::put_board(dos, board);
  testing::put_programs(dos);
  const std::vector<std::string> before = dos.names_in(testing::kDoorDir);
  const DosRunResult result =
      dos.run({testing::kToDoor, testing::with_output_to("OK.TXT", "OKERR.TXT", "HOPGAT --check"),
               "DEL C:\\PCB\\PCBOARD.SYS",
               testing::with_output_to("BAD.TXT", "BADERR.TXT", "HOPGAT --check")});
  ASSERT_FALSE(result.timed_out) << messages(result, dos);
  EXPECT_EQ(result.errorlevels[1], 0) << result.dosbox_log;
  EXPECT_EQ(result.errorlevels[3], 1) << result.dosbox_log;

  const std::vector<std::string> ok = check_lines(dos, "OK.TXT", "OKERR.TXT");
  for (const std::string& line : ok)
    EXPECT_TRUE(line.starts_with("hopgat: ok: ") || line.starts_with("hopgat: note: ")) << line;
  for (const char* step : {kSetupStep, kPcbDatStep, kPcbSysStep, kBoardIdStep, kDropFileStep,
                           ", opening the serial port named in item 52 of PCBOARD.DAT"})
    EXPECT_TRUE(has_line(ok, "hopgat: ok: ", step)) << step << "\n" << joined(ok);
  EXPECT_TRUE(has_line(ok, "hopgat: ok: ", "C:\\PCB\\PCBOARD.SYS")) << joined(ok);

  const std::vector<std::string> bad = check_lines(dos, "BAD.TXT", "BADERR.TXT");
  EXPECT_TRUE(has_line(bad, "hopgat: File not found (53): C:\\PCB\\PCBOARD.SYS", kPcbSysStep))
      << joined(bad);
  EXPECT_EQ(dos.names_in(testing::kDoorDir), before);
  EXPECT_EQ(result.caller_bytes, "");
}

}  // namespace
}  // namespace hopgate
