// The installer's dialogue with a recording screen, a scripted keyboard and files in memory:
// the screens' texts, colours and clears, and which files are opened.
#include "install/run_installer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "common/console.h"
#include "common/seq_file.h"
#include "install/probe_pcboard_dat.h"
#include "tests/support/fake_console.h"
#include "tests/support/fake_reporting.h"
#include "tests/support/fault_injection.h"
#include "tests/support/memory_file_locks.h"
#include "tests/support/memory_file_operations.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/pcboard_dat_builder.h"
#include "tests/support/recording_signals.h"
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
    InstallerPlatform platform{faulty, faulty, inspector, signals, screen, keyboard, names, no_map};
    int status = run_installer(platform);
    EXPECT_EQ(keyboard.left(), 0u) << "answers left unasked";
    return status;
  }

  testing::MemoryFileSystem files;
  testing::MemoryFileOperations operations{files};
  testing::RecordingSignals signals{operations.log};
  testing::MemoryFileInspector inspector{files};
  testing::FaultPoint faults;  // fails nothing unless armed
  testing::FaultyFiles faulty{files, operations, faults};
  testing::RecordingScreen screen;
  testing::TableHostNames names;
  const HostMapReading no_map;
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
  // Both files complete under temporary names before either is put in place, the earlier
  // hopgat.dat kept to put back (never read into memory), and the signals held off
  // throughout.
  EXPECT_EQ(files.log, (Lines{std::string("read ") + kPcbDat}));
  // The mark stands from before the first file is put in place until after the second.
  EXPECT_EQ(operations.log,
            (Lines{"hold signals", "replace hopgat.dat", "replace BOARDID.CFG", "keep hopgat.dat",
                   "durable hopgat.dat", "durable BOARDID.CFG", "write hopgat.dat",
                   "write BOARDID.CFG", "mark hopinst.sav", "commit hopgat.dat",
                   "commit BOARDID.CFG", "remove hopinst.sav", "release signals"}));
  EXPECT_EQ(files.files.count("hopinst.sav"), 0u);
  EXPECT_EQ(files.files["hopgat.dat"],
            "C:\\PCB\\PCBOARD.SYS\r\nC:\\PCB\\PCBOARD.DAT\r\n9600\r\nHERON.LOG\r\nY\r\nTHE\r\n"
            "HERON'S\r\nNEST\r\n");
  EXPECT_EQ(files.files["BOARDID.CFG"], "The Heron's Nest BBS!\r\nOrlin\r\nShoemaker\r\nCOM2\r\n");
}

// The mark of a save that did not end: said on the title screen before anything is asked,
// kept by an abort, removed by the next complete save.
TEST_F(RunInstallerTest, MarkOfAnUnendedSaveIsToldFirstAndGoesWithTheNextSave) {
  const Lines told = {
      "The last save of the setup here did not end (hopinst.sav is still here):",
      "HOPGAT.DAT and BOARDID.CFG may not belong together. Save this setup to mend them.", "",
      "Hit [ENTER] to continue..."};
  files.files["hopinst.sav"] = "earlier mark\r\n";
  for (const char* review_answer : {"a", "S"}) {
    screen.events.clear();
    EXPECT_EQ(run(typed_answers(review_answer)),
              std::string(review_answer) == "a" ? kInstallAborted : kInstallSaved);
    const Lines shown = screen.lines();
    const auto prompt = std::find(shown.begin(), shown.end(), told.back());
    ASSERT_NE(prompt, shown.end());
    EXPECT_TRUE(std::equal(told.begin(), told.end(), prompt - 3)) << review_answer;
    EXPECT_EQ(files.files.count("hopinst.sav"), std::string(review_answer) == "a" ? 1u : 0u)
        << review_answer;
  }
  // Without the mark, nothing is said.
  screen.events.clear();
  EXPECT_EQ(run(typed_answers("S")), kInstallSaved);
  EXPECT_EQ(screen.lines(),
            joined(dialogue_lines(), {"Would you like to [A]bort or [S]ave this setup? S",
                                      "Saving DATA Files... ", "Please wait . . . . ", "",
                                      "Installation Complete! Enjoy using Hopgate!", "", "", ""}));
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

struct SaveFault {
  const char* what;
  testing::FaultKind kind;
  std::size_t nth;
  const char* failed_file;
};

class SaveFaultTest : public RunInstallerTest, public ::testing::WithParamInterface<SaveFault> {};

TEST_P(SaveFaultTest, AnyFailureOfTheSaveLeavesTheEarlierPair) {
  const SaveFault& c = GetParam();
  enum class Before { Nothing, Pair, PairAndMark };
  for (Before before : {Before::Pair, Before::Nothing, Before::PairAndMark}) {
    const bool earlier = before != Before::Nothing;
    files.files.erase("hopgat.dat");
    files.files.erase("BOARDID.CFG");
    files.files.erase("hopinst.sav");
    if (earlier) {
      files.files["hopgat.dat"] = "earlier setup\r\n";
      files.files["BOARDID.CFG"] = "earlier board\r\n";
    }
    if (before == Before::PairAndMark) files.files["hopinst.sav"] = "earlier mark\r\n";
    faults = testing::FaultPoint();
    faults.arm(c.kind, c.nth, ENOSPC);
    screen.events.clear();
    EXPECT_EQ(run(typed_answers("s")), kInstallFailed) << c.what;
    ASSERT_TRUE(faults.hit()) << c.what;
    const Lines shown = screen.lines();
    EXPECT_EQ(shown.back(), std::string("HOPINST stopped: Disk full (61): ") + c.failed_file)
        << c.what;
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Installation Complete! Enjoy using Hopgate!"),
              0)
        << c.what;
    if (earlier) {
      EXPECT_EQ(files.files["hopgat.dat"], "earlier setup\r\n") << c.what;
      EXPECT_EQ(files.files["BOARDID.CFG"], "earlier board\r\n") << c.what;
    } else {
      EXPECT_EQ(files.files.count("hopgat.dat") + files.files.count("BOARDID.CFG"), 0u) << c.what;
    }
    // A mark that stood before the save stays whatever failed; the save's own goes, since the
    // pair it leaves is whole.
    EXPECT_EQ(files.files.count("hopinst.sav"), before == Before::PairAndMark ? 1u : 0u) << c.what;
    EXPECT_EQ(operations.log.back(), "release signals") << c.what;
  }
}

// The reading of PCBOARD.DAT is the first open; the save's opens follow it.
INSTANTIATE_TEST_SUITE_P(
    Table, SaveFaultTest,
    ::testing::Values(
        SaveFault{"creating hopgat.dat's temporary", testing::FaultKind::Open, 2, "hopgat.dat"},
        SaveFault{"creating BOARDID.CFG's temporary", testing::FaultKind::Open, 3, "BOARDID.CFG"},
        SaveFault{"keeping the earlier hopgat.dat", testing::FaultKind::Open, 4, "hopgat.dat"},
        SaveFault{"writing hopgat.dat", testing::FaultKind::Write, 1, "hopgat.dat"},
        SaveFault{"writing BOARDID.CFG", testing::FaultKind::Write, 2, "BOARDID.CFG"},
        SaveFault{"leaving the mark", testing::FaultKind::Open, 5, "hopinst.sav"},
        SaveFault{"putting hopgat.dat in place", testing::FaultKind::Rename, 1, "hopgat.dat"},
        SaveFault{"putting BOARDID.CFG in place after hopgat.dat", testing::FaultKind::Rename, 2,
                  "BOARDID.CFG"}),
    [](const ::testing::TestParamInfo<SaveFault>& param) {
      return std::string(testing::fault_kind_name(param.param.kind)) +
             std::to_string(param.param.nth);
    });

// BOARDID.CFG failing to take its place after hopgat.dat did, and the earlier hopgat.dat
// failing to go back: the pair is split, which a line says and the mark goes on telling.
TEST_F(RunInstallerTest, SplitThatCannotBeMendedIsToldAndKeepsTheMark) {
  files.files["hopgat.dat"] = "earlier setup\r\n";
  files.files["BOARDID.CFG"] = "earlier board\r\n";
  faults.arm(testing::FaultKind::Rename, 2, ENOSPC, 2);
  EXPECT_EQ(run(typed_answers("s")), kInstallFailed);
  const Lines shown = screen.lines();
  ASSERT_GE(shown.size(), 2U);
  EXPECT_EQ(shown[shown.size() - 2],
            "The new hopgat.dat stands beside the earlier BOARDID.CFG: putting back the earlier "
            "one failed (Disk full (61): hopgat.dat).");
  EXPECT_EQ(shown.back(), "HOPINST stopped: Disk full (61): BOARDID.CFG");
  EXPECT_NE(files.files["hopgat.dat"], "earlier setup\r\n");
  EXPECT_EQ(files.files["BOARDID.CFG"], "earlier board\r\n");
  EXPECT_EQ(files.files.count("hopinst.sav"), 1U);
}

// A commit can fail after its file has taken the name, when the flush of the directory fails:
// the pair left is whole all the same, the earlier one or, after the second, the new one.
TEST_F(RunInstallerTest, FlushFailingAfterARenameStillLeavesAWholePair) {
  for (const char* failing : {"hopgat.dat", "BOARDID.CFG"}) {
    SCOPED_TRACE(failing);
    files.files["hopgat.dat"] = "earlier setup\r\n";
    files.files["BOARDID.CFG"] = "earlier board\r\n";
    operations.fail_after_commit(failing, IoFailure::DeviceIoError);
    screen.events.clear();
    EXPECT_EQ(run(typed_answers("s")), kInstallFailed);
    EXPECT_EQ(screen.lines().back(),
              std::string("HOPINST stopped: Device I/O error (57): ") + failing);
    const bool new_pair = std::string(failing) == "BOARDID.CFG";
    EXPECT_EQ(files.files["hopgat.dat"] == "earlier setup\r\n", !new_pair);
    EXPECT_EQ(files.files["BOARDID.CFG"] == "earlier board\r\n", !new_pair);
  }
}

TEST_F(RunInstallerTest, ValuesThatNeedQuotesAreSavedInQuotes) {
  Lines typed = {"",
                 kPcbDat,
                 "\" C:\\PCB\\PCBOARD.SYS\"",
                 "9600",
                 "Y",
                 "\"my,log.txt\"",
                 "THE",
                 "\"HERON'S,\"",
                 "NEST",
                 "Orlin",
                 "\"Shoemaker, Jr\"",
                 "COM2",
                 "S"};
  EXPECT_EQ(run(typed), kInstallSaved);
  EXPECT_EQ(
      files.files["hopgat.dat"],
      "\" C:\\PCB\\PCBOARD.SYS\"\r\nC:\\PCB\\PCBOARD.DAT\r\n9600\r\n\"my,log.txt\"\r\nY\r\nTHE\r\n"
      "\"HERON'S,\"\r\nNEST\r\n");
  EXPECT_EQ(files.files["BOARDID.CFG"],
            "The Heron's Nest BBS!\r\nOrlin\r\n\"Shoemaker, Jr\"\r\nCOM2\r\n");
}

TEST_F(RunInstallerTest, BoardNameThatCannotBeSavedAsksForThePathAgain) {
  files.files["C:\\BAD.DAT"] =
      testing::PcbDatBuilder(94).board_name("The \"Attic\", Dusty BBS").text();
  files.files[kPcbDat] = testing::PcbDatBuilder(94).board_name("The Attic, Dusty BBS").text();
  Lines typed = typed_answers("S");
  typed.insert(typed.begin() + 1, "C:\\BAD.DAT");
  EXPECT_EQ(run(typed), kInstallSaved);
  const Lines shown = screen.lines();
  const Lines asked = {
      "Name/Location of PCBOARD.DAT file [C:\\PCB\\PCBOARD.DAT] C:\\BAD.DAT",
      "The board name (line 94) holds a comma and a double quote; it cannot be saved.",
      "Name/Location of PCBOARD.DAT file [C:\\PCB\\PCBOARD.DAT] C:\\PCB\\PCBOARD.DAT"};
  EXPECT_NE(std::search(shown.begin(), shown.end(), asked.begin(), asked.end()), shown.end());
  EXPECT_EQ(files.files["BOARDID.CFG"],
            "\"The Attic, Dusty BBS\"\r\nOrlin\r\nShoemaker\r\nCOM2\r\n");
}

TEST_F(RunInstallerTest, ReviewShowsControlCharactersAndTheFileKeepsThemAsTyped) {
  Lines typed = typed_answers("S");
  typed[9] = "Or\x1b[Dlin";  // the first name, with a left arrow typed into it
  EXPECT_EQ(run(typed), kInstallSaved);
  const Lines shown = screen.lines();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "SysOp First Name : Or^[[Dlin"), 1);
  EXPECT_EQ(files.files["BOARDID.CFG"],
            "The Heron's Nest BBS!\r\nOr\x1b[Dlin\r\nShoemaker\r\nCOM2\r\n");
}

TEST_F(RunInstallerTest, FailureLineShowsControlCharactersOfTheTypedName) {
  Lines typed = {"", "C:\\PCB\\P\x1b[DCBOARD.DAT"};
  EXPECT_EQ(run(typed), kInstallFailed);
  const Lines shown = screen.lines();
  ASSERT_GE(shown.size(), 2U);
  EXPECT_EQ(shown[shown.size() - 2],
            "HOPINST stopped: File not found (53): C:\\PCB\\P^[[DCBOARD.DAT, reading PCBOARD.DAT");
}

TEST_F(RunInstallerTest, PcboardDatLineTooLongStopsTheInstallerNamingTheLine) {
  files.files[kPcbDat] =
      testing::PcbDatBuilder(94).line(12, std::string(kLongestLine + 1, 'x')).text();
  EXPECT_EQ(run({"", kPcbDat}), kInstallFailed);
  const Lines shown = screen.lines();
  ASSERT_GE(shown.size(), 2U);
  EXPECT_EQ(shown[shown.size() - 2],
            "HOPINST stopped: Bad record number (63): C:\\PCB\\PCBOARD.DAT, reading PCBOARD.DAT: "
            "line 12 is longer than 65536 bytes");
  EXPECT_EQ(shown.back(),
            "No setup file was changed: HOPGAT.DAT and BOARDID.CFG are as they were.");
}

TEST_F(RunInstallerTest, InputEndingAtTheReviewEndsWithNothingWritten) {
  Lines typed = typed_answers("x");
  typed.pop_back();
  EXPECT_EQ(run(typed), kInstallInputEnded);
  EXPECT_EQ(screen.lines().back(),
            "HOPINST stopped: the keyboard input ended before the setup was saved. "
            "No file was written.");
  EXPECT_EQ(files.log, Lines{std::string("read ") + kPcbDat});
  EXPECT_TRUE(operations.log.empty());
}

struct ProbeCase {
  const char* what;
  std::string pcboard_dat;
  PcbDatNames names;
};

class ProbePcboardDatTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbePcboardDatTest, TakesLinesTwoAndNinetyFourWhole) {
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
                      ProbeCase{"commas move nothing and cut nothing",
                                testing::PcbDatBuilder(94)
                                    .line(1, "a,b")
                                    .sysop_name("SYSOP, ORLIN")
                                    .board_name("The Attic, Dusty BBS")
                                    .text(),
                                {"SYSOP, ORLIN", "The Attic, Dusty BBS"}},
                      ProbeCase{"a quoted board name keeps its comma",
                                testing::PcbDatBuilder(94).board_name("\"Nest, The\"").text(),
                                {"ORLIN SYSOP", "Nest, The"}}),
    testing::name_by(&ProbeCase::what));

}  // namespace
}  // namespace hopgate
