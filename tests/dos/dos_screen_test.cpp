// What the sysop's screen shows after HOPGAT.EXE and HOPINST.EXE in DOSBox, read from the text
// screen itself (its characters and their colours) by a small program run after them in the
// same session.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/dos/support/dos_board.h"
#include "tests/dos/support/dos_machine.h"
#include "tests/support/installer_prompts.h"
#include "tests/support/sample_board.h"

namespace hopgate {
namespace {

using testing::DosMachine;
using testing::DosRunResult;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// The screen as SCRDUMP left it: each row's text and its cells' colours.
struct Screen {
  std::vector<std::string> rows;
  std::vector<std::string> colours;

  explicit Screen(const DosMachine& dos)
      : rows(lines_of(testing::run_file(dos, "SCREEN.TXT"))),
        colours(lines_of(testing::run_file(dos, "COLOURS.TXT"))) {}
  // The row that starts with `text`, from `from` on; rows.size() when there is none.
  std::size_t row_of(const std::string& text, std::size_t from = 0) const {
    for (std::size_t i = from; i < rows.size(); ++i)
      if (rows[i].starts_with(text)) return i;
    return rows.size();
  }
  // The colour of every character of row `row` when all are the same, otherwise "mixed".
  std::string colour_of(std::size_t row) const {
    if (row >= colours.size() || colours[row].empty()) return "none";
    const std::string first = colours[row].substr(0, 2);
    for (std::size_t at = 0; at < colours[row].size(); at += 2)
      if (colours[row].substr(at, 2) != first) return "mixed";
    return first;
  }
  std::string text() const {
    std::string all;
    for (const std::string& row : rows) all += row + "\n";
    return all;
  }
};

// After the program, DOS's own grey on black is back for what comes next.
constexpr const char* kAfter = "ECHO AFTER THE PROGRAM";
constexpr const char* kDosGrey = "07";

TEST(DosScreenTest, BannerInLightGreenAndYellowThenTheScreensOwnColours) {
  DosMachine dos;
  testing::put_board(dos, testing::SampleBoard());
  testing::put_programs(dos);
  const DosRunResult result =
      dos.run({testing::kToDoor, "CLS", testing::hopgat_command(), kAfter, testing::kDumpScreen});
  ASSERT_FALSE(result.timed_out) << testing::what_the_run_left(dos, result);
  EXPECT_EQ(result.errorlevels[2], 0) << testing::run_file(dos, "ERR.TXT");
  const Screen screen(dos);
  ASSERT_FALSE(screen.rows.empty()) << result.dosbox_log;
  // The banner clears the screen, and its lines stand as on a terminal: the title, eight
  // empty lines, the last line.
  EXPECT_EQ(screen.rows[0], "`Hopgate!'       Version 4.6 Beta 11/25/90 13:54:40") << screen.text();
  EXPECT_EQ(screen.row_of("Door Now Loading!"), 9U) << screen.text();
  EXPECT_EQ(screen.row_of("AFTER THE PROGRAM"), 10U) << screen.text();
  EXPECT_EQ(screen.colour_of(0), "0A") << "light green";
  EXPECT_EQ(screen.colour_of(9), "0E") << "yellow";
  EXPECT_EQ(screen.colour_of(10), kDosGrey);
}

TEST(DosScreenTest, CrashScreenWithItsBlinkingHeadingThenTheScreensOwnColours) {
  DosMachine dos;
  testing::put_programs(dos);  // and no HOPGAT.DAT
  const DosRunResult result =
      dos.run({testing::kToDoor, "CLS", testing::hopgat_command(), kAfter, testing::kDumpScreen});
  ASSERT_FALSE(result.timed_out) << testing::what_the_run_left(dos, result);
  EXPECT_EQ(result.errorlevels[2], 1);
  const Screen screen(dos);
  const std::size_t heading =
      screen.row_of("*******************Attention SysOp!*******************");
  ASSERT_EQ(heading, 0U) << screen.text();
  // Blinking light green: the attribute's top bit is DOS's blink.
  EXPECT_EQ(screen.colour_of(heading), "8A");
  std::size_t at = heading;
  for (const char* text :
       {"The `Hopgate' Program", "Has Crashed!  A File Named HOPGAT.ERR has been created!",
        "Please be sure to READ this file!!!",
        "HOPGAT Control Center Informs Us That It Is Because:",
        "Configuration Error: File Not Found"}) {
    at = screen.row_of(text, at);
    ASSERT_LT(at, screen.rows.size()) << text << "\n" << screen.text();
    EXPECT_EQ(screen.colour_of(at), "0A") << text;
  }
  const std::size_t after = screen.row_of("AFTER THE PROGRAM", at);
  ASSERT_LT(after, screen.rows.size()) << screen.text();
  EXPECT_EQ(screen.colour_of(after), kDosGrey);
}

// The answers end at the review, so that the review stays on the screen below the line
// that says so: a save or an abort clears the screen for its closing words.
TEST(DosScreenTest, InstallerReviewShowsTheAnswersOnTheScreen) {
  DosMachine dos;
  testing::put_board(dos, testing::SampleBoard());
  testing::put_programs(dos);
  dos.remove("DOOR\\HOPGAT.DAT");
  dos.remove("DOOR\\BOARDID.CFG");
  // Enter at the title and for PCBOARD.DAT and PCBOARD.SYS, the rest typed; nothing at the
  // review.
  dos.write("ANSWERS.TXT", testing::dos_text({"", "", "", "9600", "Y", "HERON.LOG", "THE",
                                              "HERON'S", "NEST", "Orlin", "Shoemaker", "COM2"}));
  const DosRunResult result = dos.run(
      {testing::kToDoor, "CLS", testing::with_errors_to("ERR.TXT", "HOPINST < C:\\ANSWERS.TXT"),
       testing::kDumpScreen},
      testing::CallerLine::kNone);
  ASSERT_FALSE(result.timed_out) << testing::what_the_run_left(dos, result);
  EXPECT_EQ(result.errorlevels[2], 3) << testing::run_file(dos, "ERR.TXT");
  const Screen screen(dos);
  const std::size_t heading = screen.row_of(testing::kReviewHeading);
  ASSERT_LT(heading, screen.rows.size()) << screen.text();
  const std::vector<std::string> review{std::string(63, '-'),
                                        "BBS Name : The Heron's Nest BBS!",
                                        "SysOp First Name : Orlin",
                                        "SysOp Last Name  : Shoemaker",
                                        "Do you want a LOG file  Y",
                                        "Log File name : HERON.LOG",
                                        "Baud Rate : 9600",
                                        "COM Port : COM2",
                                        "PCBOARD.DAT file name/location :C:\\PCB\\PCBOARD.DAT",
                                        "PCBOARD.SYS file name/location :C:\\PCB\\PCBOARD.SYS"};
  ASSERT_GE(screen.rows.size(), heading + 1 + review.size()) << screen.text();
  EXPECT_EQ(std::vector<std::string>(screen.rows.begin() + static_cast<long>(heading) + 1,
                                     screen.rows.begin() + static_cast<long>(heading) + 1 +
                                         static_cast<long>(review.size())),
            review)
      << screen.text();
  const std::size_t at = heading + review.size();
  // The screen keeps no blank at a row's end, the question's own included.
  EXPECT_LT(screen.row_of("Would you like to [A]bort or [S]ave this setup?", at),
            screen.rows.size())
      << screen.text();
  EXPECT_LT(screen.row_of("HOPINST stopped: the keyboard input ended", at), screen.rows.size())
      << screen.text();
  EXPECT_FALSE(dos.exists("DOOR\\HOPGAT.DAT"));
}

}  // namespace
}  // namespace hopgate
