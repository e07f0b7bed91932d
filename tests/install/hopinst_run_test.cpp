// The built hopinst at a pseudo-terminal, answered as a sysop at the keyboard, and then the
// built hopgat working from what it wrote.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>
#include <utility>

#include "tests/support/installer_prompts.h"
#include "tests/support/limited_run.h"
#include "tests/support/pcboard_dat_builder.h"
#include "tests/support/program_host.h"
#include "tests/support/pty.h"
#include "tests/support/run_program.h"
#include "tests/support/sample_board.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_name.h"

namespace hopgate {
namespace {

using testing::kDatQuestion;
using testing::kTitle;
using testing::PtyProgram;
using testing::screen_text;

const char kNothingChanged[] =
    "No setup file was changed: HOPGAT.DAT and BOARDID.CFG are as they were.";

// The early-end test and the redirected run-out test look for this sentence with a line break on
// both sides and expect exit status 3 with it, so a change to its wording in hopinst must be made
// here too.
const char kInputEnded[] =
    "HOPINST stopped: the keyboard input ended before the setup was saved. No file was written.";

using Answers = std::vector<std::pair<const char*, std::string>>;

// Overlapping matches count as well, because the search resumes one character after the start of
// the last match: "aa" is found twice in "aaa". The review and log tests use it to prove how often
// a prompt was drawn.
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The dialogue at a terminal, its screen compared as a stream of text. Wine's console on a
// pseudo-terminal draws its screen with cursor addressing and repaints, not as that stream,
// so for the Windows programs the same dialogue is tried with redirected input
// (HopinstRedirectedTest) and at Wine's console by HopinstConsoleTest.
class HopinstDirectoryTest : public ::testing::Test {
 protected:
  // Runs before SetUp and the test body, so a test starts with a door directory that holds just
  // PCB. Tests that need another PCBOARD.DAT write over this one before they start the program.
  HopinstDirectoryTest() {
    dir.make_dir("PCB");
    dir.write("PCB/PCBOARD.DAT", testing::PcbDatBuilder().text());
  }

  // Serves both as the typed answer and as the expected second line of hopgat.dat, which must hold
  // the path exactly as it was typed.
  std::string dat_path() const { return dir / "PCB/PCBOARD.DAT"; }

  // Must come before answer() and screen(), which both use `program` without a check for null. The
  // program runs in the temporary directory, so the setup files it writes land where entries()
  // looks.
  PtyProgram& start() {
    program = std::make_unique<PtyProgram>(HOPINST_PATH, dir.path());
    return *program;
  }

  // Waits for each prompt in turn and types its answer and Enter.
  void answer(const Answers& answers) {
    // The order of the pairs is the order of the dialogue; a prompt that hopinst skips must be
    // left out of the list, or the wait for it fails.
    for (const auto& [prompt, typed] : answers) {
      // A failed ASSERT returns from this helper alone: the remaining answers are not typed, but
      // the calling test carries on and is likely to report further failures.
      ASSERT_TRUE(program->wait_for(prompt)) << "no prompt: " << prompt << "\n" << screen();
      // A carriage return is what the Enter key sends at a terminal. The redirected tests end
      // their answers with a line feed instead.
      program->type(typed + "\r");
    }
  }

  // Enter at the title, the typed PCBOARD.DAT path, Enter at every later question.
  Answers enter_everywhere() const {
    // Twelve pairs, without the review question, which callers answer themselves. The log name
    // question belongs here because Enter at the log question takes the default Y.
    // EarlyEnd::answered counts into this list, so adding or moving a pair shifts the place where
    // those rows stop.
    return {{testing::kTitle, ""},       {testing::kDatQuestion, dat_path()},
            {testing::kSysQuestion, ""}, {testing::kBaudQuestion, ""},
            {testing::kLogQuestion, ""}, {testing::kLogNameQuestion, ""},
            {testing::kFirstWord, ""},   {testing::kSecondWord, ""},
            {testing::kThirdWord, ""},   {testing::kFirstName, ""},
            {testing::kLastName, ""},    {testing::kPortQuestion, ""}};
  }

  // Lines end in a bare line feed here, while the raw output has carriage return and line feed;
  // expected texts for screen() are written accordingly.
  std::string screen() const { return testing::screen_text(program->output()); }

  // The names in the door directory.
  std::set<std::string> entries() const {
    // Looks at the top level only, so files inside PCB never show. Names keep their stored
    // spelling, and comparing the whole set also catches a temporary file or a save mark left
    // behind.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // Declared before `program` and therefore destroyed after it: the terminal program is let go
  // before its working directory is.
  testing::TempDir dir;
  // Null until start() is called.
  std::unique_ptr<PtyProgram> program;
};

// Base of the tests that compare the terminal's text stream, including the parameterized ones
// below, which inherit the skip.
class HopinstRunTest : public HopinstDirectoryTest {
 protected:
  // A skip in SetUp keeps the test body from running at all, so no test of this family needs its
  // own check.
  void SetUp() override {
    if (testing::kWindowsPrograms) {
      GTEST_SKIP() << "Wine's console draws no text stream; see HopinstRedirectedTest";
    }
  }
};

using HopinstRedirectedTest = HopinstDirectoryTest;
using HopinstConsoleTest = HopinstDirectoryTest;

// Drives the console with fixed pauses and long bounds instead of answer(), and looks for
// fragments of the screen. The typed path names a directory that should not exist, so the run ends
// with status 1 right after the first question.
TEST_F(HopinstConsoleTest, TypedLineAtTheConsoleIsTheAnswer) {
  start();
  ASSERT_TRUE(program->wait_for(kTitle, testing::milliseconds(20000))) << screen();
  // Typed without waiting for the question: Wine's console draws it only once input follows
  // it. The pause lets the title's Enter be read first, as a sysop's typing would.
  program->type("\r");
  std::this_thread::sleep_for(testing::milliseconds(1500));
  program->type("C:\\NONE\\PCBOARD.DAT\r");
  EXPECT_EQ(program->wait_exit(testing::milliseconds(20000)), 1) << screen();
  // Wine's console draws by rows and columns, so the screen holds the question and the
  // failure line, not one text stream; and a program that ends may leave the end of its last
  // line undrawn. The whole line is checked with redirected output below.
  EXPECT_NE(screen().find("Name/Location of PCBOARD.DAT file [C:\\PCB\\PCBOARD.DAT]"),
            std::string::npos)
      << screen();
  EXPECT_NE(screen().find("HOPINST stopped: "), std::string::npos) << screen();
  EXPECT_EQ(entries(), std::set<std::string>{"PCB"});
}

TEST_F(HopinstRedirectedTest, MissingPcboardDatEndsWithTheFailureLine) {
  testing::ProgramResult result =
      testing::run_program(HOPINST_PATH, dir.path(), "\nC:\\NONE\\PCBOARD.DAT\n");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(screen_text(result.out)
                .find(std::string(kDatQuestion) +
                      "C:\\NONE\\PCBOARD.DAT\n"
                      "HOPINST stopped: Path not found (76): C:\\NONE\\PCBOARD.DAT" +
                      // Where the name leads on this host, as hopgat shows it.
                      (testing::kWindowsPrograms ? "" : " (/NONE/PCBOARD.DAT)") +
                      ", reading PCBOARD.DAT\n" + kNothingChanged + "\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(entries(), std::set<std::string>{"PCB"});
}

TEST_F(HopinstRedirectedTest, WholeDialogueFromAFileSavesBothFilesByteForByte) {
  // One line for each prompt in the order asked: title, PCBOARD.DAT, PCBOARD.SYS, baud, log, log
  // name, three words, two names, port, and S at the review.
  const std::string typed = "\n" + dat_path() +
                            "\nD:\\BBS\\PCBOARD.SYS\n9600\nY\nHERON.LOG\nTHE\nHERON'S\nNEST\n"
                            "Orlin\nShoemaker\nCOM2\nS\n";
  testing::ProgramResult result = testing::run_program(HOPINST_PATH, dir.path(), typed);
  EXPECT_EQ(result.exit_status, 0) << result.out;
  const std::string shown = screen_text(result.out);
  EXPECT_NE(shown.find("BBS Name : The Heron's Nest BBS!\nSysOp First Name : Orlin\n"
                       "SysOp Last Name  : Shoemaker\nDo you want a LOG file  Y\n"
                       "Log File name : HERON.LOG\nBaud Rate : 9600\nCOM Port : COM2\n"),
            std::string::npos)
      << shown;
  // The file's order is not that of the questions: the PCBOARD.SYS path comes first although it is
  // asked second, and the log name stands before the Y that was answered before it. The three
  // words are kept as typed.
  EXPECT_EQ(dir.read("hopgat.dat"), "D:\\BBS\\PCBOARD.SYS\r\n" + dat_path() +
                                        "\r\n9600\r\nHERON.LOG\r\nY\r\nTHE\r\nHERON'S\r\nNEST\r\n");
  EXPECT_EQ(dir.read("BOARDID.CFG"), "The Heron's Nest BBS!\r\nOrlin\r\nShoemaker\r\nCOM2\r\n");
  EXPECT_EQ(entries(), (std::set<std::string>{"BOARDID.CFG", "PCB", "hopgat.dat"}));
}

// The mark of a save that did not end: told before the first question, removed by the next
// whole save; a directory under its name refuses the save before anything is put in place.
TEST_F(HopinstRedirectedTest, MarkOfAnUnendedSaveIsToldAndGoesWithTheNextWholeSave) {
  const std::string typed = "\n" + dat_path() + "\n\n\nN\n\n\n\n\n\n\nS\n";
  dir.write("hopgat.dat", "earlier setup\r\n");
  dir.write("BOARDID.CFG", "earlier board\r\n");
  dir.make_dir("hopinst.sav");
  testing::ProgramResult refused = testing::run_program(HOPINST_PATH, dir.path(), typed);
  EXPECT_EQ(refused.exit_status, 1) << refused.out;
  EXPECT_NE(screen_text(refused.out)
                .find("\nHOPINST stopped: Path/File access error (75): hopinst.sav (" +
                      testing::host_name_of(dir / "hopinst.sav") + ")\n"),
            std::string::npos)
      << refused.out;
  EXPECT_EQ(dir.read("hopgat.dat"), "earlier setup\r\n");
  EXPECT_EQ(dir.read("BOARDID.CFG"), "earlier board\r\n");

  std::filesystem::remove(dir / "hopinst.sav");
  dir.write("hopinst.sav", "left by a save that was killed\r\n");
  testing::ProgramResult saved = testing::run_program(HOPINST_PATH, dir.path(), typed);
  EXPECT_EQ(saved.exit_status, 0) << saved.out;
  EXPECT_NE(screen_text(saved.out).find(
                "\nThe last save of the setup here did not end (hopinst.sav is still here):\n"
                "HOPGAT.DAT and BOARDID.CFG may not belong together. Save this setup to "
                "mend them.\n\n" +
                std::string(kTitle)),
            std::string::npos)
      << saved.out;
  EXPECT_EQ(entries(), (std::set<std::string>{"BOARDID.CFG", "PCB", "hopgat.dat"}));
}

TEST_F(HopinstRedirectedTest, HopgatWorksFromTheSetupHopinstWrote) {
  testing::PtyPair line;  // the caller's serial line, open while hopgat runs
  // Replaces the fixture's PCBOARD.DAT with one that names the pseudo-terminal, with a colon after
  // the designation. It must be in place before hopgat runs, or the door text would not reach
  // `line`.
  dir.write("PCB/PCBOARD.DAT",
            testing::PcbDatBuilder().serial_device(line.designation() + ":").text());
  dir.write("PCB/PCBOARD.SYS", testing::SampleBoard().caller.bytes());
  // The two line feeds after the PCBOARD.SYS path end that answer and take the default baud rate.
  // N leaves out the log name, and the empty line before S takes the default port.
  const std::string typed = "\n" + dat_path() + "\n" + (dir / "PCB/PCBOARD.SYS") +
                            "\n\nN\nTHE\nHERON'S\nNEST\nOrlin\nShoemaker\n\nS\n";
  // An ASSERT, because running hopgat without a saved setup would only produce failures that hide
  // the real one.
  ASSERT_EQ(testing::run_program(HOPINST_PATH, dir.path(), typed).exit_status, 0);
  testing::ProgramResult door = testing::run_program(HOPGAT_PATH, dir.path());
  EXPECT_EQ(door.exit_status, 0) << door.out << door.err;
  // The first three lines come from the board name and sysop names of the setup. COM1 is the
  // installer's default port answer, not the designation of the pseudo-terminal that carries the
  // caller's text.
  EXPECT_EQ(dir.read("DORINFO1.DEF"),
            "The Heron's Nest BBS!\r\nOrlin\r\nShoemaker\r\nCOM1\r\n2400  BAUD,N,8,1\r\n0\r\n"
            "JOHN\r\nsmith\r\nUnused, Line\r\n1\r\n20\r\n 45 \r\n");
  // Read after hopgat has ended, so this is the complete text sent to the caller.
  EXPECT_EQ(line.read_all(),
            "`Hopgate!'      Version 4.6 Beta 11/25/90 13:54:40\r\n"
            " \r\n \r\n \r\n \r\n \r\n \r\n"
            "Door Now Loading!\r\n");
}

// The same answers as in the redirected whole dialogue, but typed at a terminal, where the
// complete review can be compared and not just a part of it.
TEST_F(HopinstRunTest, TypedValuesShowOnTheReviewAndSaveBothFilesByteForByte) {
  start();
  answer({{testing::kTitle, ""},
          {testing::kDatQuestion, dat_path()},
          {testing::kSysQuestion, "D:\\BBS\\PCBOARD.SYS"},
          {testing::kBaudQuestion, "9600"},
          {testing::kLogQuestion, "Y"},
          {testing::kLogNameQuestion, "HERON.LOG"},
          {testing::kFirstWord, "THE"},
          {testing::kSecondWord, "HERON'S"},
          {testing::kThirdWord, "NEST"},
          {testing::kFirstName, "Orlin"},
          {testing::kLastName, "Shoemaker"},
          {testing::kPortQuestion, "COM2"}});
  ASSERT_TRUE(program->wait_for(testing::kReviewQuestion)) << screen();
  const std::string shown = screen();
  // The last heading is taken, and the comparison below runs from there to the end of the screen.
  // Any extra text after the review question would therefore fail the test too.
  const std::size_t review = shown.rfind(testing::kReviewHeading);
  ASSERT_NE(review, std::string::npos) << shown;
  EXPECT_EQ(shown.substr(review), std::string(testing::kReviewHeading) + "\n" +
                                      std::string(63, '-') +
                                      "\n"
                                      "BBS Name : The Heron's Nest BBS!\n"
                                      "SysOp First Name : Orlin\n"
                                      "SysOp Last Name  : Shoemaker\n"
                                      "Do you want a LOG file  Y\n"
                                      "Log File name : HERON.LOG\n"
                                      "Baud Rate : 9600\n"
                                      "COM Port : COM2\n"
                                      "PCBOARD.DAT file name/location :" +
                                      dat_path() +
                                      "\n"
                                      "PCBOARD.SYS file name/location :D:\\BBS\\PCBOARD.SYS\n"
                                      "\n\n" +
                                      testing::kReviewQuestion);
  // Typed only after the screen was captured; otherwise the echoed S and the closing message could
  // become part of the compared review.
  program->type("S\r");
  EXPECT_TRUE(program->wait_for("Installation Complete! Enjoy using Hopgate!")) << screen();
  EXPECT_EQ(program->wait_exit(), 0) << screen();
  EXPECT_EQ(dir.read("hopgat.dat"), "D:\\BBS\\PCBOARD.SYS\r\n" + dat_path() +
                                        "\r\n9600\r\nHERON.LOG\r\nY\r\nTHE\r\nHERON'S\r\nNEST\r\n");
  EXPECT_EQ(dir.read("BOARDID.CFG"), "The Heron's Nest BBS!\r\nOrlin\r\nShoemaker\r\nCOM2\r\n");
  EXPECT_EQ(entries(), (std::set<std::string>{"BOARDID.CFG", "PCB", "hopgat.dat"}));
}

TEST_F(HopinstRunTest, EnterEverywhereTakesTheDefaultsAndReplacesExistingFilesWhole) {
  // Earlier setup files under other spellings, longer than the new ones: those are replaced.
  dir.write("HOPGAT.DAT", std::string(500, 'o') + "\r\n");
  // The old content is longer than the new, so a save that wrote over the start of the file
  // without cutting it would leave a tail of o's for the byte comparison to find.
  dir.write("boardid.cfg", std::string(500, 'o') + "\r\n");
  start();
  answer(enter_everywhere());
  // The review is answered separately because enter_everywhere() stops before it. A small s saves
  // as a capital S does.
  answer({{testing::kReviewQuestion, "s"}});
  EXPECT_EQ(program->wait_exit(), 0) << screen();
  EXPECT_EQ(dir.read("HOPGAT.DAT"), "C:\\PCB\\PCBOARD.SYS\r\n" + dat_path() +
                                        "\r\n2400\r\nHOPGAT.LOG\r\nY\r\n\r\n\r\n\r\n");
  // Three empty words give three empty lines at the end of hopgat.dat, yet the board name is still
  // written in full here.
  EXPECT_EQ(dir.read("boardid.cfg"), "The Heron's Nest BBS!\r\n\r\n\r\nCOM1\r\n");
  // The earlier spellings remain and no second file differs from them in case alone, which a file
  // system that tells case apart would allow.
  EXPECT_EQ(entries(), (std::set<std::string>{"HOPGAT.DAT", "PCB", "boardid.cfg"}));
}

// True when this machine has a /PCB directory (in any spelling), which C:\PCB would name.
bool host_has_pcb_directory() {
  for (const auto& entry : std::filesystem::directory_iterator("/")) {
    std::string name = entry.path().filename().string();
    // The character is taken as unsigned because toupper is undefined for negative values, which a
    // plain char can have for bytes above 127 in a file name.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (name == "PCB") return true;
  }
  return false;
}

TEST_F(HopinstRunTest, DefaultPcboardDatPathShowsInTheFailureReport) {
  if (host_has_pcb_directory()) GTEST_SKIP() << "this machine has a /PCB directory";
  start();
  answer({{testing::kTitle, ""}, {testing::kDatQuestion, ""}});
  EXPECT_EQ(program->wait_exit(), 1) << screen();
  EXPECT_NE(screen().find("\nHOPINST stopped: Path not found (76): C:\\PCB\\PCBOARD.DAT "
                          "(/PCB/PCBOARD.DAT), reading PCBOARD.DAT\n"),
            std::string::npos)
      << screen();
  EXPECT_EQ(screen().find(testing::kSysQuestion), std::string::npos);
  EXPECT_EQ(entries(), std::set<std::string>{"PCB"});
}

// A FIFO made at a path, held open for writing and never written to, so that a read of it
// waits for ever.
class FifoWriter {
 public:
  FifoWriter() = default;
  ~FifoWriter() {
    if (fd_ >= 0) ::close(fd_);
  }
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;
  void open(const std::string& path) {
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path);
    fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("cannot hold " + path + " open");
  }

 private:
  int fd_ = -1;
};

// PCBOARD.DAT that cannot be read right after the first question: the report names the path
// as typed, where it leads, the failure and, for a file that ends too early, how much it holds
// and the last item read, or what stands there that is no file; then that the setup files of an
// earlier run were not changed.
struct ProbeFailure {
  const char* typed_path;
  int code;
  const char* failure;
  const char* host_path;  // below the door directory, where the name leads; none for a bad name
  const char* why = "";   // what follows the step
  bool fifo = false;      // the file is a FIFO that a writer holds open and never writes to
};

class HopinstProbeFailureTest : public HopinstRunTest,
                                public ::testing::WithParamInterface<ProbeFailure> {};

TEST_P(HopinstProbeFailureTest, EndsRightAfterQuestionOneAndLeavesEarlierSetupUntouched) {
  const ProbeFailure& c = GetParam();
  if (c.fifo) HOPGATE_POSIX_PROGRAMS_ONLY("a FIFO as PCBOARD.DAT");
  dir.write("PCB/SHORT.DAT", testing::PcbDatBuilder(93).text());
  dir.write("PCB/EMPTY.DAT", "");
  FifoWriter writer;
  if (c.fifo) writer.open(dir / c.host_path);
  dir.write("hopgat.dat", "earlier\r\n");
  dir.write("BOARDID.CFG", "earlier board\r\n");
  start();
  answer({{testing::kTitle, ""}, {testing::kDatQuestion, c.typed_path}});
  EXPECT_EQ(program->wait_exit(), 1) << screen();
  std::string report = std::string("HOPINST stopped: ") + c.failure + " (" +
                       std::to_string(c.code) + "): " + c.typed_path;
  if (*c.host_path != '\0') {
    report += " (" + std::filesystem::canonical(dir.path()).string() + "/" + c.host_path + ")";
  }
  report += std::string(", reading PCBOARD.DAT") + c.why;
  EXPECT_NE(screen().find("\n" + report + "\n" + kNothingChanged + "\n"), std::string::npos)
      << screen();
  EXPECT_EQ(screen().find(testing::kSysQuestion), std::string::npos) << screen();
  EXPECT_EQ(dir.read("hopgat.dat"), "earlier\r\n");
  EXPECT_EQ(dir.read("BOARDID.CFG"), "earlier board\r\n");
  EXPECT_EQ(entries(), (std::set<std::string>{"BOARDID.CFG", "PCB", "hopgat.dat"}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, HopinstProbeFailureTest,
    ::testing::Values(ProbeFailure{"PCB\\NONE.DAT", 53, "File not found", "PCB/NONE.DAT"},
                      ProbeFailure{"PCB\\SHORT.DAT", 62, "Input past end", "PCB/SHORT.DAT",
                                   ": it holds 93 items; item 94, the board's name, is the last "
                                   "one read"},
                      ProbeFailure{"PCB\\EMPTY.DAT", 62, "Input past end", "PCB/EMPTY.DAT",
                                   ": it holds no items; item 94, the board's name, is the last "
                                   "one read"},
                      ProbeFailure{"PCB\\BAD?.DAT", 64, "Bad file name", ""},
                      ProbeFailure{"PCB\\FIFO.DAT", 75, "Path/File access error", "PCB/FIFO.DAT",
                                   ": a FIFO, not a regular file", true}),
    testing::name_by(&ProbeFailure::typed_path));

TEST_F(HopinstRunTest, ArrowKeyTypedIntoThePathShowsInTheFailureLine) {
  start();
  // The sysop typed PCBOARD.DAT, pressed the left arrow and Enter.
  answer({{testing::kTitle, ""}, {testing::kDatQuestion, "PCB\\PCBOARD.DAT\x1b[D"}});
  EXPECT_EQ(program->wait_exit(), 1) << screen();
  EXPECT_NE(
      program->output().find(
          "HOPINST stopped: Bad file name (64): PCB\\PCBOARD.DAT^[[D, reading PCBOARD.DAT\r\n"),
      std::string::npos)
      << program->output();
}

// The log answer is shown and stored as typed, without a change of case, so it is both input and
// expected text.
struct LogCase {
  const char* log_answer;
  const char* log_name;  // typed at question 5; nullptr when the question must not come
  const char* stored_name;
};

class HopinstLogTest : public HopinstRunTest, public ::testing::WithParamInterface<LogCase> {};

TEST_P(HopinstLogTest, QuestionFiveOnlyForYAndTheLogNameAlwaysStored) {
  const LogCase& c = GetParam();
  start();
  answer({{testing::kTitle, ""},
          {testing::kDatQuestion, dat_path()},
          {testing::kSysQuestion, ""},
          {testing::kBaudQuestion, ""},
          {testing::kLogQuestion, c.log_answer}});
  if (c.log_name != nullptr) answer({{testing::kLogNameQuestion, c.log_name}});
  // Waiting for the first word question makes the count below meaningful: by then a log name
  // question, if there was one, has already been drawn.
  answer({{testing::kFirstWord, ""}});
  EXPECT_EQ(count_of(screen(), testing::kLogNameQuestion), c.log_name != nullptr ? 1u : 0u)
      << screen();
  answer({{testing::kSecondWord, ""},
          {testing::kThirdWord, ""},
          {testing::kFirstName, ""},
          {testing::kLastName, ""},
          {testing::kPortQuestion, ""}});
  ASSERT_TRUE(program->wait_for(testing::kReviewQuestion)) << screen();
  EXPECT_NE(screen().find(std::string("\nDo you want a LOG file  ") + c.log_answer +
                          "\nLog File name : " + c.stored_name + "\n"),
            std::string::npos)
      << screen();
  program->type("S\r");
  EXPECT_EQ(program->wait_exit(), 0) << screen();
  EXPECT_EQ(dir.read("hopgat.dat"), "C:\\PCB\\PCBOARD.SYS\r\n" + dat_path() + "\r\n2400\r\n" +
                                        c.stored_name + "\r\n" + c.log_answer + "\r\n\r\n\r\n\r\n");
}

// The row "yes" shows that a longer word is not taken as Y: no log name is asked, the default name
// is stored, and the answer itself is still kept as typed.
INSTANTIATE_TEST_SUITE_P(Table, HopinstLogTest,
                         ::testing::Values(LogCase{"N", nullptr, "HOPGAT.LOG"},
                                           LogCase{"y", "USERS.LOG", "USERS.LOG"},
                                           LogCase{"yes", nullptr, "HOPGAT.LOG"}),
                         testing::name_by(&LogCase::log_answer));

// The closing answer at the review, with the exit status and whether the earlier files are to be
// replaced.
struct ReviewEnd {
  const char* answer;
  int status;
  bool saved;
};

class HopinstReviewTest : public HopinstRunTest, public ::testing::WithParamInterface<ReviewEnd> {};

TEST_P(HopinstReviewTest, OtherAnswersBringTheReviewBackUntilSaveOrAbort) {
  const ReviewEnd& c = GetParam();
  dir.write("hopgat.dat", "earlier\r\n");
  dir.write("BOARDID.CFG", "earlier board\r\n");
  start();
  answer(enter_everywhere());
  // Near misses such as "Save" must not count as S, and "a,s" must neither abort nor save. Of
  // these five answers four bring back the whole review and the last just the question, which
  // gives 1 + 4 headings and 1 + 5 questions.
  for (const char* other : {"x", "", "Save", "yes", "a,s"})
    answer({{testing::kReviewQuestion, other}});
  answer({{testing::kReviewQuestion, c.answer}});
  EXPECT_EQ(program->wait_exit(), c.status) << screen();
  // The first showing and one more after each other answer; the one with a comma is asked
  // again on the same review.
  EXPECT_EQ(count_of(screen(), testing::kReviewHeading), 5u) << screen();
  EXPECT_EQ(count_of(screen(), testing::kReviewQuestion), 6u) << screen();
  if (c.saved) {
    EXPECT_EQ(dir.read("BOARDID.CFG"), "The Heron's Nest BBS!\r\n\r\n\r\nCOM1\r\n");
  } else {
    EXPECT_NE(screen().find("\nABORTED!\n\nInstallation of Hopgate was NOT performed!\n\n"
                            "Exiting...\n"),
              std::string::npos)
        << screen();
    EXPECT_EQ(dir.read("hopgat.dat"), "earlier\r\n");
    EXPECT_EQ(dir.read("BOARDID.CFG"), "earlier board\r\n");
  }
  // Both files existed before the run, so the set is the same for save and abort; the contents
  // checked above tell the two apart.
  EXPECT_EQ(entries(), (std::set<std::string>{"BOARDID.CFG", "PCB", "hopgat.dat"}));
}

INSTANTIATE_TEST_SUITE_P(Table, HopinstReviewTest,
                         ::testing::Values(ReviewEnd{"a", 2, false}, ReviewEnd{"A", 2, false},
                                           ReviewEnd{"S", 0, true}),
                         [](const auto& case_info) {
                           // Gives names such as Answer_a and Answer_A. The answers must stay
                           // letters, digits or underscores, because they become part of a test
                           // name.
                           return std::string("Answer_") + case_info.param.answer;
                         });

TEST_F(HopinstRunTest, AnswerWithACommaAsksAgain) {
  start();
  // The comma makes the whole answer invalid. The path before it is a good one, so cutting the
  // answer at the comma would wrongly lead on to the next question, which the check below rules
  // out.
  answer({{testing::kTitle, ""}, {testing::kDatQuestion, dat_path() + ",X"}});
  ASSERT_TRUE(program->wait_for(testing::kDatQuestion)) << screen();
  EXPECT_EQ(screen().find(testing::kSysQuestion), std::string::npos) << screen();
  program->type(dat_path() + "\r");
  EXPECT_TRUE(program->wait_for(testing::kSysQuestion)) << screen();
}

// A place in the dialogue and the way the input ends there. The text in `what` also names the test
// and is added to its failure messages.
struct EarlyEnd {
  const char* what;
  std::size_t answered;  // how many of enter_everywhere are answered first
  bool hang_up;          // the terminal goes away; otherwise end of input (Ctrl-D)
};

class HopinstEarlyEndTest : public HopinstRunTest,
                            public ::testing::WithParamInterface<EarlyEnd> {};

TEST_P(HopinstEarlyEndTest, EndsAtOnceWithNothingWritten) {
  const EarlyEnd& c = GetParam();
  start();
  Answers all = enter_everywhere();
  // Keeps the first `answered` pairs: 3 leaves the title and both paths, so the program stands at
  // the baud question. The number must not exceed 12, as resize would then add pairs with a null
  // prompt.
  all.resize(c.answered);
  answer(all);
  if (c.hang_up) {
    program->hang_up();
    // After a hang-up no exact status or message is required, just an end other than success.
    EXPECT_NE(program->wait_exit(), 0) << c.what;
  } else {
    // With all twelve answers given, the end of input must arrive at the review. Waiting for its
    // question keeps the byte from being typed while the port answer is still being handled.
    if (c.answered == enter_everywhere().size()) {
      ASSERT_TRUE(program->wait_for(testing::kReviewQuestion)) << screen();
    }
    // Ctrl-D is end of input for a terminal in line mode when it is typed on an empty line, so
    // nothing may be typed before it.
    program->type("\x04");
    EXPECT_EQ(program->wait_exit(), 3) << c.what << screen();
    EXPECT_NE(screen().find(std::string("\n") + kInputEnded + "\n"), std::string::npos)
        << c.what << screen();
  }
  EXPECT_EQ(entries(), std::set<std::string>{"PCB"}) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, HopinstEarlyEndTest,
                         ::testing::Values(EarlyEnd{"end of input at the title", 0, false},
                                           EarlyEnd{"end of input at the review", 12, false},
                                           EarlyEnd{"hang-up at the baud question", 3, true}),
                         testing::name_by(&EarlyEnd::what));

// However the installer ends, the terminal is given its own colours back (SGR 0) after the
// installer's last colour: nothing after it sets one again.
struct ColourEnd {
  const char* what;
  std::size_t answered;  // how many of enter_everywhere are answered first
  const char* typed;     // then typed at the terminal
  int status;            // -1: ended by a signal
};

class HopinstColourEndTest : public HopinstRunTest,
                             public ::testing::WithParamInterface<ColourEnd> {};

TEST_P(HopinstColourEndTest, TerminalGetsItsOwnColoursBack) {
  const ColourEnd& c = GetParam();
  start();
  Answers all = enter_everywhere();
  all.resize(c.answered);
  answer(all);
  if (c.answered == enter_everywhere().size()) {
    ASSERT_TRUE(program->wait_for(testing::kReviewQuestion)) << screen();
  } else if (c.answered == 1) {
    ASSERT_TRUE(program->wait_for(testing::kDatQuestion)) << screen();
  }
  program->type(c.typed);
  EXPECT_EQ(program->wait_exit(), c.status) << c.what << screen();
  const std::string& shown = program->output();
  const std::size_t reset = shown.rfind("\x1b[0m");
  ASSERT_NE(reset, std::string::npos) << c.what << shown;
  EXPECT_EQ(shown.rfind("\x1b["), reset) << c.what << shown;
  EXPECT_NE(shown.find("\x1b[25;"), std::string::npos) << "no colour was set";
}

INSTANTIATE_TEST_SUITE_P(
    Table, HopinstColourEndTest,
    ::testing::Values(ColourEnd{"saved", 12, "S\r", 0}, ColourEnd{"aborted", 12, "A\r", 2},
                      ColourEnd{"input ended", 0, "\x04", 3},
                      ColourEnd{"file failure", 1, "C:\\NONE\\PCBOARD.DAT\r", 1},
                      ColourEnd{"interrupted at a question", 3, "\x03", -1},
                      ColourEnd{"interrupted at the review", 12, "\x03", -1}),
    testing::name_by(&ColourEnd::what));

TEST_F(HopinstRedirectedTest, InputFromAFileThatRunsOutEndsWithTheMessage) {
  // The lines answer the title, the PCBOARD.DAT question and, with an empty one, the PCBOARD.SYS
  // question. The input then runs out at the baud question.
  testing::ProgramResult result =
      testing::run_program(HOPINST_PATH, dir.path(), "\n" + dat_path() + "\n\n");
  EXPECT_EQ(result.exit_status, 3);
  // Answers that do not come from a terminal are echoed after their prompts.
  const std::string shown = testing::screen_text(result.out);
  // The empty answer is echoed as a bare line break, and the message begins on a new line after
  // the unanswered baud question.
  EXPECT_NE(shown.find(testing::kDatQuestion + dat_path() + "\n" + testing::kSysQuestion + "\n" +
                       testing::kBaudQuestion + "\n" + kInputEnded + "\n"),
            std::string::npos)
      << shown;
  EXPECT_EQ(entries(), std::set<std::string>{"PCB"});
}

// A gigabyte answer, piped in by a generator, under an address space of 256 MB: hopinst passes
// over it in a few megabytes of memory, says why, asks again, and saves from the answers that
// follow.
TEST_F(HopinstRedirectedTest, GigabyteAnswerIsPassedOverAndTheQuestionAskedAgain) {
  // Leaves the test out for the Windows programs, where these limits and measures are not to be
  // had.
  HOPGATE_POSIX_PROGRAMS_ONLY("an address-space limit and a measure of memory");
  testing::Limits limits;
  // The sanitizers' shadow memory needs far more address space.
  if (!testing::kSanitizedPrograms) limits.address_space = std::size_t{256} << 20;
  // The generator sends a line feed for the title, then 2^30 x characters, then the tail. The
  // tail's first line feed ends the oversized answer, and the good path behind it answers the
  // repeated question.
  const testing::GeneratedInput input{"\n", std::uint64_t{1} << 30, 'x',
                                      "\n" + dat_path() +
                                          "\nD:\\BBS\\PCBOARD.SYS\n9600\nY\nHERON.LOG\nTHE\nHERON'"
                                          "S\nNEST\nOrlin\nShoemaker\nCOM2\nS\n"};
  const testing::LimitedResult result =
      testing::run_limited(HOPINST_PATH, dir.path(), {}, limits, input);
  // Timeout and signal are checked apart from the status, so that a program stopped from outside
  // is not mistaken for one that ended by itself.
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  const std::string shown = screen_text(result.out);
  // The echo shows what was kept: one byte more than an answer may hold.
  EXPECT_NE(shown.find(std::string(kDatQuestion) + std::string(65537, 'x') + "\n" +
                       "An answer can be at most 65536 characters long; please answer again.\n" +
                       kDatQuestion + dat_path() + "\n"),
            std::string::npos)
      << shown.substr(0, 2000);
  EXPECT_EQ(dir.read("BOARDID.CFG"), "The Heron's Nest BBS!\r\nOrlin\r\nShoemaker\r\nCOM2\r\n");
  EXPECT_LT(result.elapsed, testing::milliseconds(10000));
  // The bound is 16 MiB, written in KiB. It lies far below the gigabyte sent, so an answer
  // collected whole before being refused would break it; sanitizers need memory of their own and
  // are exempt.
  if (!testing::kSanitizedPrograms) {
    EXPECT_LT(result.max_rss_kib, 16 * 1024);
  }
}

// Answers from /dev/zero never end a line: hopinst says so after the second such answer in a
// row and ends, rather than asking again for ever.
TEST_F(HopinstRedirectedTest, AnswersFromADeviceWithoutLineEndsEndWithTheReport) {
  HOPGATE_POSIX_PROGRAMS_ONLY("/dev/zero as standard input");
  testing::Limits limits;
  limits.time = testing::milliseconds(10000);
  const testing::LimitedResult result = testing::run_limited(
      "/bin/sh", dir.path(), {"-c", "exec \"$0\" </dev/zero", HOPINST_PATH}, limits);
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_status, 3) << result.err;
  const std::string shown = screen_text(result.out);
  EXPECT_TRUE(
      shown.ends_with("\nHOPINST stopped: the keyboard input gave no line end within "
                      "65536 characters, twice in a row. No file was written.\n"))
      << shown.substr(shown.size() > 300 ? shown.size() - 300 : 0);
  EXPECT_EQ(entries(), std::set<std::string>{"PCB"});
  if (!testing::kSanitizedPrograms) {
    EXPECT_LT(result.max_rss_kib, 16 * 1024);
  }
}

TEST_F(HopinstRunTest, HopgatWorksFromTheSetupHopinstWrote) {
  testing::PtyPair line;  // the caller's serial line, open while hopgat runs
  dir.write("PCB/PCBOARD.DAT",
            testing::PcbDatBuilder().serial_device(line.designation() + ":").text());
  dir.write("PCB/PCBOARD.SYS", testing::SampleBoard().caller.bytes());
  start();
  // The log name question is missing from the list because the log answer is N; waiting for it
  // would fail.
  answer({{testing::kTitle, ""},
          {testing::kDatQuestion, dat_path()},
          {testing::kSysQuestion, dir / "PCB/PCBOARD.SYS"},
          {testing::kBaudQuestion, ""},
          {testing::kLogQuestion, "N"},
          {testing::kFirstWord, "THE"},
          {testing::kSecondWord, "HERON'S"},
          {testing::kThirdWord, "NEST"},
          {testing::kFirstName, "Orlin"},
          {testing::kLastName, "Shoemaker"},
          {testing::kPortQuestion, ""},
          {testing::kReviewQuestion, "S"}});
  // Waiting for the exit matters beyond the status: hopgat must not start until hopinst has
  // finished writing the setup it reads.
  ASSERT_EQ(program->wait_exit(), 0) << screen();
  testing::ProgramResult door = testing::run_program(HOPGAT_PATH, dir.path());
  EXPECT_EQ(door.exit_status, 0) << door.out << door.err;
  EXPECT_EQ(dir.read("DORINFO1.DEF"),
            "The Heron's Nest BBS!\r\nOrlin\r\nShoemaker\r\nCOM1\r\n2400  BAUD,N,8,1\r\n0\r\n"
            "JOHN\r\nsmith\r\nUnused, Line\r\n1\r\n20\r\n 45 \r\n");
}

}  // namespace
}  // namespace hopgate
