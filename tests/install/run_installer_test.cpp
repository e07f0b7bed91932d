// The installer's dialogue with a recording screen, a scripted keyboard and files in memory:
// the screens' texts, colours and clears, and which files are opened.
#include "install/run_installer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "install/probe_pcboard_dat.h"
#include "tests/support/fake_console.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/pcboard_dat_builder.h"
#include "tests/support/test_name.h"

namespace hopgate {
namespace {

using Lines = std::vector<std::string>;

const char kPcbDat[] = "C:\\PCB\\PCBOARD.DAT";

// Answers to the title, questions 1 to 11 (5 included) and the review, in the order asked.
Lines typed_answers(const std::string& review_answer) {
  return {"",        kPcbDat, "",      "9600",      "Y",    "HERON.LOG",  "THE",
          "HERON'S", "NEST",  "Orlin", "Shoemaker", "COM2", review_answer};
}

class RunInstallerTest : public ::testing::Test {
 protected:
  RunInstallerTest() { files.files[kPcbDat] = testing::PcbDatBuilder(94).text(); }

  int run(Lines typed) {
    testing::ScriptedKeyboard keyboard(screen, std::move(typed));
    InstallerPlatform platform{files, screen, keyboard};
    int status = run_installer(platform);
    EXPECT_EQ(keyboard.left(), 0u) << "answers left unasked";
    return status;
  }

  testing::MemoryFileSystem files;
  testing::RecordingScreen screen;
};

// Everything a sysop sees in a run that answers with typed_answers, up to the review answer.
Lines dialogue_lines() {
  return {"Hopgate!  EasyInstall Program!",
          "====================================================",
          "",
          "Be sure to answer every question in the format in",
          "which it asks for... An example is given by each",
          "question inside brackets.  If it shows the example",
          "as having the answer [2400] , you would simply type",
          "in    2400   when it asks for the answer.  Forget",
          "the brackets when answering.",
          "",
          "If you answer each one of these questions, Hopgate",
          "will be up in no time!  Enjoy!",
          "",
          "Hit [ENTER] to continue...",
          "Name/Location of PCBOARD.DAT file [C:\\PCB\\PCBOARD.DAT] C:\\PCB\\PCBOARD.DAT",
          "Name/Location of PCBOARD.SYS file [C:\\PCB\\PCBOARD.SYS] ",
          "Baud [300] [1200] [2400] [4800] [9600] [19200] (Enter=2400) 9600",
          "Would you like a LOG file created that tells what users used",
          "the program and at what time [Y/N] Y",
          "",
          "Name of log file [HOPGAT.LOG] HERON.LOG",
          "In the next three questions, you will be prompted for the FIRST,",
          "SECOND, and THIRD word in the name of you BBS.. If the name of your",
          "BBS only has one or two words in the name, just hit enter when",
          "prompted...   ",
          "",
          "Example:  The BBS Name ->    The Heron's Nest BBS!",
          "Where it prompts you for FIRST, you type  ->  THE ",
          "Where it prompts you for SECOND, you type ->  HERON'S",
          "Where it prompts you for THIRD, you type  ->  NEST",
          "",
          "That's it!  Easy as that!  Below is the complete name",
          "of your BBS.  Now go and tell us the FIRST, SECOND, and THIRD",
          "word EXACLY (And I stress EXACTLY) as it shows how your BBS name",
          "looks.  Thanks!",
          "",
          "",
          "Your BBS Name: ",
          "The Heron's Nest BBS!",
          "",
          "",
          "",
          "Enter the FIRST word of the name of your BBS  : THE",
          "Enter the SECOND word of the name of your BBS : HERON'S",
          "Enter the THIRD word of the name of your BBS  : NEST",
          "The name of the SysOp of this BBS appears as:",
          "ORLIN SYSOP",
          "",
          "Please type in this FIRST NAME and LAST NAME as prompted.",
          "",
          "SysOp First Name : Orlin",
          "SysOp Last Name  : Shoemaker",
          "COM Port To Use [COM1] COM2",
          "Here is the information as it will show up in your config files",
          "---------------------------------------------------------------",
          "BBS Name : The Heron's Nest BBS!",
          "SysOp First Name : Orlin",
          "SysOp Last Name  : Shoemaker",
          "Do you want a LOG file  Y",
          "Log File name : HERON.LOG",
          "Baud Rate : 9600",
          "COM Port : COM2",
          "PCBOARD.DAT file name/location :C:\\PCB\\PCBOARD.DAT",
          "PCBOARD.SYS file name/location :C:\\PCB\\PCBOARD.SYS",
          "",
          ""};
}

// The clears and colours up to the review: title in light green, the rest in light cyan.
Lines dialogue_operations() {
  return {"<clear>", "<color 10>", "<color 11>", "<clear>", "<clear>",
          "<clear>", "<clear>",    "<clear>",    "<clear>", "<clear>"};
}

Lines joined(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(RunInstallerTest, SaveShowsEveryScreenAndWritesBothFilesInTheirLineOrder) {
  EXPECT_EQ(run(typed_answers("S")), kInstallSaved);
  EXPECT_EQ(screen.lines(),
            joined(dialogue_lines(), {"Would you like to [A]bort or [S]ave this setup? S",
                                      "Saving DATA Files... ", "Please wait . . . . ", "",
                                      "Installation Complete! Enjoy using Hopgate!", "", "", ""}));
  EXPECT_EQ(screen.operations(),
            joined(dialogue_operations(),
                   {"<clear>", "<color 10>", "<color 26>", "<clear>", "<color 26>"}));
  EXPECT_EQ(files.log,
            (Lines{std::string("read ") + kPcbDat, "create hopgat.dat", "create BOARDID.CFG"}));
  EXPECT_EQ(files.files["hopgat.dat"],
            "C:\\PCB\\PCBOARD.SYS\r\nC:\\PCB\\PCBOARD.DAT\r\n9600\r\nHERON.LOG\r\nY\r\nTHE\r\n"
            "HERON'S\r\nNEST\r\n");
  EXPECT_EQ(files.files["BOARDID.CFG"], "The Heron's Nest BBS!\r\nOrlin\r\nShoemaker\r\nCOM2\r\n");
}

TEST_F(RunInstallerTest, AbortShowsTheAbortScreenAndOpensNoFileForWriting) {
  EXPECT_EQ(run(typed_answers("a")), kInstallAborted);
  EXPECT_EQ(
      screen.lines(),
      joined(dialogue_lines(), {"Would you like to [A]bort or [S]ave this setup? a", "ABORTED!", "",
                                "Installation of Hopgate was NOT performed!", "", "Exiting..."}));
  EXPECT_EQ(screen.operations(),
            joined(dialogue_operations(), {"<clear>", "<color 28>", "<color 10>", "<color 11>"}));
  EXPECT_EQ(files.log, Lines{std::string("read ") + kPcbDat});
}

TEST_F(RunInstallerTest, FailureOnBoardIdentityEndsWithItsCodeAfterHopgatDatWasWritten) {
  files.fail_open("BOARDID.CFG", IoFailure::PermissionDenied);
  EXPECT_EQ(run(typed_answers("s")), kInstallFailed);
  Lines shown = screen.lines();
  EXPECT_EQ(shown.back(), "HOPINST stopped: Permission denied (70): BOARDID.CFG");
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "Installation Complete! Enjoy using Hopgate!"),
            0);
  EXPECT_EQ(files.files.count("hopgat.dat"), 1u);
  EXPECT_EQ(files.files.count("BOARDID.CFG"), 0u);
}

TEST_F(RunInstallerTest, InputEndingAtTheReviewEndsWithNothingWritten) {
  Lines typed = typed_answers("x");
  typed.pop_back();
  EXPECT_EQ(run(typed), kInstallInputEnded);
  EXPECT_EQ(screen.lines().back(),
            "HOPINST stopped: the keyboard input ended before the setup was saved. "
            "No file was written.");
  EXPECT_EQ(files.log, Lines{std::string("read ") + kPcbDat});
}

struct ProbeCase {
  const char* what;
  std::string pcboard_dat;
  PcbDatNames names;
};

class ProbePcboardDatTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbePcboardDatTest, TakesItemsTwoAndNinetyFourCountingItemsNotLines) {
  const ProbeCase& c = GetParam();
  testing::MemoryFileSystem files;
  files.files["P"] = c.pcboard_dat;
  PcbDatNames names = probe_pcboard_dat(files, "P");
  EXPECT_EQ(names.sysop_name, c.names.sysop_name) << c.what;
  EXPECT_EQ(names.board_name, c.names.board_name) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProbePcboardDatTest,
    ::testing::Values(ProbeCase{"exactly 94 items",
                                testing::PcbDatBuilder(94).text(),
                                {"ORLIN SYSOP", "The Heron's Nest BBS!"}},
                      ProbeCase{"a comma in line 1 moves both",
                                testing::PcbDatBuilder(94).line(1, "a,b").text(),
                                {"b", "item 93"}},
                      ProbeCase{"a quoted board name keeps its comma",
                                testing::PcbDatBuilder(94).board_name("\"Nest, The\"").text(),
                                {"ORLIN SYSOP", "Nest, The"}}),
    testing::name_by(&ProbeCase::what));

}  // namespace
}  // namespace hopgate
