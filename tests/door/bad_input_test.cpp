// The built hopgat on what a sysop may get wrong in the door directory: files that are
// directories or FIFOs, huge lines, endless files, empty files, NUL bytes, no line ends. Each
// run ends in bounded time and memory, either done or in the crash report, and the usage log
// stays whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include "tests/support/limited_run.h"
#include "tests/support/program_host.h"
#include "tests/support/pty.h"
#include "tests/support/run_program.h"
#include "tests/support/sample_board.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_name.h"

namespace hopgate {
namespace {

namespace fs = std::filesystem;

const std::string kOldLog = std::string("an old entry\r\n\0\x1A", 16) + "no line end";
const std::regex kEntry(
    "\\*{36}\r\nProgram Used:\r\nTime: [0-9]{2}:[0-9]{2}:[0-9]{2}\r\n"
    "Date: [0-9]{2}-[0-9]{2}-[0-9]{4}\r\nUsed By: JOHN smith\r\n\\*{36}\r\n");
constexpr std::size_t kEntrySize = 38 + 15 + 16 + 18 + 21 + 38;
const char kUnknown[] = "Cause Of Error Unknown";
const char kBadRecord[] = "Configuration Error: Bad Record";

enum class Kind { Bytes, Directory, Fifo };

// One file of the door directory put in place of what the sample board has there. In the
// bytes, {SYS} and {DAT} stand for the host paths of PCBOARD.SYS and PCBOARD.DAT, and {DEV}
// for the serial line.
struct BadFile {
  std::string path;  // in the door directory
  Kind kind = Kind::Bytes;
  std::string bytes;
};

struct BadInputCase {
  std::string name;
  std::vector<BadFile> files;
  int status;         // 0 done, 1 crash report, 3 done without a log entry
  std::string cause;  // the crash report's cause, empty when there is none
};

std::string lines(int from, int to, const std::string& text) {
  std::string all;
  for (int i = from; i <= to; ++i) all += text + "\r\n";
  return all;
}

// A PCBOARD.DAT whose line 1 is `first` and whose line 52 names the serial line.
std::string pcboard_dat_with_first_line(const std::string& first) {
  return first + "\r\n" + lines(2, 51, "x") + "{DEV}:\r\n" + lines(53, 106, "x");
}

std::vector<BadInputCase> cases() {
  const std::string nul(1, '\0');
  return {
      {"SetupIsADirectory", {{"HOPGAT.DAT", Kind::Directory, ""}}, 1, kUnknown},
      {"PcboardDatIsADirectory", {{"PCB/PCBOARD.DAT", Kind::Directory, ""}}, 1, kUnknown},
      {"CallerRecordIsADirectory", {{"PCB/PCBOARD.SYS", Kind::Directory, ""}}, 1, kUnknown},
      {"BoardIdIsADirectory", {{"BOARDID.CFG", Kind::Directory, ""}}, 1, kUnknown},
      {"DropFileIsADirectory", {{"DORINFO1.DEF", Kind::Directory, ""}}, 1, kUnknown},
      {"LogIsADirectory", {{"HOPGAT.LOG", Kind::Directory, ""}}, 3, ""},
      // After DORINFO1.DEF: the crash report, and the door can run.
      {"EntryFileIsADirectory", {{"hoplog.WAI", Kind::Directory, ""}}, 3, kUnknown},
      {"KeepFileIsADirectory", {{"hoplog.hol", Kind::Directory, ""}}, 3, ""},
      {"SetupIsAFifo", {{"HOPGAT.DAT", Kind::Fifo, ""}}, 1, kUnknown},
      {"CallerRecordIsAFifo", {{"PCB/PCBOARD.SYS", Kind::Fifo, ""}}, 1, kUnknown},
      {"BoardIdIsAFifo", {{"BOARDID.CFG", Kind::Fifo, ""}}, 1, kUnknown},
      {"DropFileIsAFifo", {{"DORINFO1.DEF", Kind::Fifo, ""}}, 1, kUnknown},
      {"LogIsAFifo", {{"HOPGAT.LOG", Kind::Fifo, ""}}, 3, ""},
      {"CrashReportIsAFifo",
       {{"PCB/PCBOARD.SYS", Kind::Bytes, ""}, {"HOPGAT.ERR", Kind::Fifo, ""}},
       2,
       ""},
      {"PcboardDatLineOfSixMegabytes",
       {{"PCB/PCBOARD.DAT", Kind::Bytes, pcboard_dat_with_first_line(std::string(6 << 20, 'x'))}},
       1,
       kBadRecord},
      {"PcboardDatOneLineOfEightMegabytesWithoutLineEnd",
       {{"PCB/PCBOARD.DAT", Kind::Bytes, std::string(8 << 20, 'x')}},
       1,
       kBadRecord},
      {"PcboardDatLineOfNulBytes",
       {{"PCB/PCBOARD.DAT", Kind::Bytes, pcboard_dat_with_first_line(std::string(1 << 20, '\0'))}},
       1,
       kBadRecord},
      {"PcboardDatLineOfNulBytesAtTheBound",
       {{"PCB/PCBOARD.DAT", Kind::Bytes, pcboard_dat_with_first_line(std::string(65536, '\0'))}},
       0,
       ""},
      {"SetupLineOfBlanksPastTheBound",
       {{"HOPGAT.DAT", Kind::Bytes, std::string(1 << 20, ' ') + "\r\n"}},
       1,
       kBadRecord},
      {"CallerRecordOfNoBytes", {{"PCB/PCBOARD.SYS", Kind::Bytes, ""}}, 1, kUnknown},
      {"SetupPathWithNulByte",
       {{"HOPGAT.DAT", Kind::Bytes, "{SYS}\r\n{DAT}" + nul + "x\r\n2400\r\nHOPGAT.LOG\r\nY\r\n"}},
       1,
       "Configuration Error: Bad File Name"},
      {"SetupOfNulBytesOnly", {{"HOPGAT.DAT", Kind::Bytes, std::string(4096, '\0')}}, 1, kUnknown},
      {"SetupOnOneLineWithoutLineEnd",
       {{"HOPGAT.DAT", Kind::Bytes, "{SYS},{DAT},2400,HOPGAT.LOG,Y"}},
       0,
       ""},
      {"SetupWithoutLastLineEnd",
       {{"HOPGAT.DAT", Kind::Bytes, "{SYS}\r\n{DAT}\r\n2400\r\nHOPGAT.LOG\r\nY"}},
       0,
       ""},
      {"BoardIdWithNulBytes",
       {{"BOARDID.CFG", Kind::Bytes, "The" + nul + "Nest\r\nOr" + nul + "lin\r\n\r\nCOM1\r\n"}},
       0,
       ""},
      {"BoardIdWithoutAnyLineEnd",
       {{"BOARDID.CFG", Kind::Bytes, "The Heron's Nest BBS! Orlin Shoemaker COM1"}},
       1,
       kUnknown},
  };
}

void PrintTo(const BadInputCase& c, std::ostream* out) { *out << c.name; }

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

class BadInputTest : public ::testing::TestWithParam<BadInputCase> {
 protected:
  BadInputTest() {
    board.pcboard_dat.serial_device(line.designation() + ":");
    board.log_answer = "Y";
    testing::write_sample_board(dir.path(), board);
    dir.write("HOPGAT.LOG", kOldLog);
    for (const BadFile& file : GetParam().files) put(file);
  }

  void put(const BadFile& file) {
    const std::string path = dir / file.path;
    fs::remove(path);
    switch (file.kind) {
      case Kind::Bytes:
        testing::write_host_file(
            path, replace_all(replace_all(replace_all(file.bytes, "{SYS}", dir / "PCB/PCBOARD.SYS"),
                                          "{DAT}", dir / "PCB/PCBOARD.DAT"),
                              "{DEV}", line.designation()));
        break;
      case Kind::Directory:
        fs::create_directory(path);
        break;
      case Kind::Fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        break;
    }
  }

  bool replaced(const std::string& path) const {
    for (const BadFile& file : GetParam().files) {
      if (file.path == path) return true;
    }
    return false;
  }

  testing::TempDir dir;
  testing::PtyPair line;
  testing::SampleBoard board;
};

TEST_P(BadInputTest, EndsDoneOrInTheCrashReportAndKeepsTheLog) {
  const BadInputCase& c = GetParam();
  testing::PtyProgram door(HOPGAT_PATH, dir.path());
  const int status = door.wait_exit(testing::milliseconds(10000));
  ASSERT_NE(status, -1) << "hopgat did not end in time\n" << door.output();
  EXPECT_EQ(status, c.status) << door.output();

  if (!c.cause.empty()) {
    const std::string report = dir.read("HOPGAT.ERR");
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 16) << report;
    EXPECT_NE(report.find("\r\nPossible Cause Of Error:\r\n" + c.cause + "\r\n"), std::string::npos)
        << report;
    EXPECT_NE(door.output().find(c.cause), std::string::npos) << door.output();
  } else if (c.status != 2) {
    EXPECT_FALSE(dir.exists("HOPGAT.ERR"));
  }
  if (c.status == 0 || c.status == 3) {
    const std::string drop_file = dir.read("DORINFO1.DEF");
    EXPECT_EQ(std::count(drop_file.begin(), drop_file.end(), '\n'), 12) << drop_file;
  }

  // The log: the old one or the old one under the new entry. A directory in its place stays
  // one; a FIFO there held nothing, so the entry alone may take its place.
  const std::string log_path = dir / "HOPGAT.LOG";
  if (replaced("HOPGAT.LOG")) {
    if (fs::is_regular_file(log_path)) {
      const std::string log = dir.read("HOPGAT.LOG");
      EXPECT_TRUE(log.size() == kEntrySize && std::regex_match(log, kEntry)) << log;
    } else {
      EXPECT_TRUE(fs::is_directory(log_path) || fs::is_fifo(log_path));
    }
  } else {
    const std::string log = dir.read("HOPGAT.LOG");
    const bool old = log == kOldLog;
    const bool with_entry = log.size() == kOldLog.size() + kEntrySize &&
                            std::regex_match(log.substr(0, kEntrySize), kEntry) &&
                            log.substr(kEntrySize) == kOldLog;
    EXPECT_TRUE(old || with_entry) << log;
    if (c.status == 0 && !replaced("hoplog.hol")) {
      EXPECT_TRUE(with_entry) << "a run that is done logs";
    }
  }
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".hopgate-"), std::string::npos)
        << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInputTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<BadInputCase>& param_info) {
                           return param_info.param.name;
                         });

// How the door names a file of its setup in a failure line: as the setup gives it, and the
// host path it leads to when that differs.
std::string subject_of(const std::string& given, const std::string& host_path) {
  const std::string host = testing::host_name_of(host_path);
  return given == host ? given : given + " (" + host + ")";
}

// What each setup file's failure line ends with.
std::string doing_for(const std::string& file) {
  if (file == "HOPGAT.DAT") return "reading the door's setup in the door directory";
  if (file == "BOARDID.CFG") return "reading the board's names in the door directory";
  return "reading PCBOARD.DAT named on line 2 of HOPGAT.DAT";
}

class LineBoundTest : public ::testing::Test {
 protected:
  LineBoundTest() {
    board.pcboard_dat.serial_device(line.designation() + ":");
    testing::write_sample_board(dir.path(), board);
  }

  // The failure line for line `number` of `file` (in the door directory) being too long.
  std::string too_long_line(const std::string& file, int number) const {
    const std::string path = dir / file;
    const std::string subject =
        file.starts_with("PCB/") ? subject_of(path, path) : subject_of(file, path);
    return "hopgat: Bad record number (63): " + subject + ", " + doing_for(file) + ": line " +
           std::to_string(number) + " is longer than 65536 bytes";
  }

  // The failure line for `file` (in the door directory) being a device, not a file.
  std::string device_line(const std::string& file) const {
    const std::string path = dir / file;
    const std::string subject =
        file.starts_with("PCB/") ? subject_of(path, path) : subject_of(file, path);
    return "hopgat: Path/File access error (75): " + subject + ", " + doing_for(file) +
           ": a device, not a regular file";
  }

  testing::TempDir dir;
  testing::PtyPair line;
  testing::SampleBoard board;
};

// A line of a setup file, as the sysop's files hold it: 65,536 bytes before its line end are
// read, one more fails the run and the check alike, naming the file and the line; a line of
// PCBOARD.DAT past the last item read is never read.
struct SetupLineCase {
  const char* what;
  std::string file;  // in the door directory
  int line;          // the line made long, from 1
  std::size_t length;
  bool fails;
};

class SetupLineTest : public LineBoundTest, public ::testing::WithParamInterface<SetupLineCase> {};

TEST_P(SetupLineTest, LineAtTheBoundIsReadAndOneByteMoreFailsRunAndCheck) {
  const SetupLineCase& c = GetParam();
  const std::string path = dir / c.file;
  std::vector<std::string> lines;
  const std::string text = dir.read(c.file);
  for (std::size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(text.substr(at, end - at));
  }
  lines.resize(std::max<std::size_t>(lines.size(), c.line));
  // N is a log answer that keeps no log, and serves as a board name or a PCBOARD.DAT line.
  lines[c.line - 1] = std::string(c.length, 'N');
  std::string long_text;
  for (const std::string& l : lines) long_text += l + "\r\n";
  dir.write(c.file, long_text);

  const testing::ProgramResult run = testing::run_program(HOPGAT_PATH, dir.path());
  line.drain();
  const testing::ProgramResult check =
      testing::run_program(HOPGAT_PATH, dir.path(), "", {"--check"});
  if (!c.fails) {
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(check.exit_status, 0) << check.out;
    return;
  }
  EXPECT_EQ(run.exit_status, 1);
  const std::string failure = too_long_line(c.file, c.line);
  EXPECT_NE(run.err.find(failure), std::string::npos) << failure << "\n" << run.err;
  EXPECT_NE(dir.read("HOPGAT.ERR").find("\r\n" + std::string(kBadRecord) + "\r\n"),
            std::string::npos);
  EXPECT_EQ(check.exit_status, 1);
  EXPECT_NE(check.out.find(failure), std::string::npos) << failure << "\n" << check.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupLineTest,
    ::testing::Values(
        SetupLineCase{"setup at the bound", "HOPGAT.DAT", 5, 65536, false},
        SetupLineCase{"setup one over", "HOPGAT.DAT", 5, 65537, true},
        SetupLineCase{"board id at the bound", "BOARDID.CFG", 1, 65536, false},
        SetupLineCase{"board id one over", "BOARDID.CFG", 1, 65537, true},
        SetupLineCase{"pcboard dat at the bound", "PCB/PCBOARD.DAT", 94, 65536, false},
        SetupLineCase{"pcboard dat one over", "PCB/PCBOARD.DAT", 94, 65537, true},
        SetupLineCase{"pcboard dat past item 106", "PCB/PCBOARD.DAT", 107, 8 << 20, false}),
    testing::name_by(&SetupLineCase::what));

// Each setup file as a link to an endless stream (/dev/zero): the run and the check name the
// file as the device it is, before reading it, within a second, in an address space of 256 MB
// and a few megabytes of memory.
class EndlessFileTest : public LineBoundTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EndlessFileTest, RunAndCheckFailTheFileByNameInBoundedTimeAndMemory) {
  HOPGATE_POSIX_PROGRAMS_ONLY("a link to /dev/zero and an address-space limit");
  const std::string file = GetParam();
  const std::string path = dir / file;
  fs::remove(path);
  fs::create_symlink("/dev/zero", path);
  testing::Limits limits;
  // The sanitizers' shadow memory needs far more address space.
  if (!testing::kSanitizedPrograms) limits.address_space = std::size_t{256} << 20;
  const std::string failure = device_line(file);
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--check"}}) {
    const bool check = !args.empty();
    const testing::LimitedResult result =
        testing::run_limited(HOPGAT_PATH, dir.path(), args, limits);
    const std::string& lines = check ? result.out : result.err;
    EXPECT_FALSE(result.timed_out) << file << (check ? " --check" : "");
    EXPECT_EQ(result.signal, 0) << file << (check ? " --check" : "");
    EXPECT_EQ(result.exit_status, 1) << lines << result.err;
    EXPECT_NE(lines.find(failure), std::string::npos) << failure << "\n" << lines;
    EXPECT_LT(result.elapsed, testing::milliseconds(3000)) << file << (check ? " --check" : "");
    if (!testing::kSanitizedPrograms) {
      EXPECT_LT(result.max_rss_kib, 16 * 1024) << file << (check ? " --check" : "");
    }
    line.drain();
  }
}

INSTANTIATE_TEST_SUITE_P(Files, EndlessFileTest,
                         ::testing::Values("HOPGAT.DAT", "BOARDID.CFG", "PCB/PCBOARD.DAT"),
                         [](const ::testing::TestParamInfo<const char*>& param_info) {
                           return testing::test_name(param_info.param);
                         });

}  // namespace
}  // namespace hopgate
