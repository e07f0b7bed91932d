// The built hopinst at a pseudo-terminal with answers that hold commas and leading blanks and
// a PCBOARD.DAT with commas in its lines; then the door's own reading of what it saved, and
// the built hopgat working from it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/setup_files.h"
#include "host/file_system.h"
#include "tests/support/installer_prompts.h"
#include "tests/support/pcboard_dat_builder.h"
#include "tests/support/pty.h"
#include "tests/support/run_program.h"
#include "tests/support/sample_board.h"
#include "tests/support/temp_dir.h"

namespace hopgate {
namespace {

using testing::PtyProgram;

// PCBoard's directory, named with a leading blank and a comma: paths into it must be typed
// in double quotes, and are saved in them.
const char kPcbDir[] = " PCB, X";

using Answers = std::vector<std::pair<const char*, std::string>>;

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

class HopinstSetupValuesTest : public ::testing::Test {
 protected:
  HopinstSetupValuesTest() { dir.make_dir(kPcbDir); }

  void write_pcboard_dat(const testing::PcbDatBuilder& builder) const {
    dir.write(std::string(kPcbDir) + "/PCBOARD.DAT", builder.text());
  }

  // Runs hopinst with these answers (each waited for by its prompt) and S at the review.
  void install(const Answers& answers) {
    program = std::make_unique<PtyProgram>(HOPINST_PATH, dir.path());
    for (const auto& [prompt, typed] : answers) {
      ASSERT_TRUE(program->wait_for(prompt)) << "no prompt: " << prompt << "\n" << screen();
      program->type(typed + "\r");
    }
    ASSERT_TRUE(program->wait_for(testing::kReviewQuestion)) << screen();
    program->type("S\r");
    ASSERT_EQ(program->wait_exit(), 0) << screen();
  }

  std::string screen() const { return testing::screen_text(program->output()); }

  testing::TempDir dir;
  std::unique_ptr<PtyProgram> program;
};

struct LogAnswers {
  const char* what;
  std::string log_answer;
  std::string log_name;  // empty: question 5 must not come
  std::string saved_log_name;
};

class HopinstQuotedAnswersTest : public HopinstSetupValuesTest,
                                 public ::testing::WithParamInterface<LogAnswers> {};

// Every saved answer holds a comma and begins with a blank, so each is typed in quotes; each
// is saved in quotes and the door's reading gives it back whole.
TEST_P(HopinstQuotedAnswersTest, EverySavedAnswerReadsBackWhole) {
  const LogAnswers& c = GetParam();
  write_pcboard_dat(testing::PcbDatBuilder().board_name("The Attic, Dusty BBS"));
  const std::string dat_path = std::string(kPcbDir) + "\\PCBOARD.DAT";
  const std::string sys_path = std::string(kPcbDir) + "\\PCBOARD.SYS";
  Answers answers = {{testing::kTitle, ""},
                     {testing::kDatQuestion, quoted(dat_path)},
                     {testing::kSysQuestion, quoted(sys_path)},
                     {testing::kBaudQuestion, quoted(" 2400, 8N1")},
                     {testing::kLogQuestion, c.log_answer}};
  if (!c.log_name.empty()) answers.emplace_back(testing::kLogNameQuestion, quoted(c.log_name));
  answers.insert(answers.end(), {{testing::kFirstWord, quoted(" THE, ")},
                                 {testing::kSecondWord, quoted(" HERON'S,")},
                                 {testing::kThirdWord, quoted(" NEST, BBS")},
                                 {testing::kFirstName, quoted(" Orlin, Sr")},
                                 {testing::kLastName, quoted(" Shoemaker, Jr")},
                                 {testing::kPortQuestion, quoted(" COM2, fast")}});
  install(answers);
  EXPECT_NE(screen().find("\nSysOp Last Name  :  Shoemaker, Jr\n"), std::string::npos) << screen();
  EXPECT_EQ(screen().find(testing::kLogNameQuestion) != std::string::npos, !c.log_name.empty())
      << c.what;

  const std::string log_answer =
      c.log_answer.front() == '"' ? c.log_answer.substr(1, c.log_answer.size() - 2) : c.log_answer;
  const std::string log_answer_line = c.log_answer.front() == '"' ? c.log_answer : log_answer;
  const std::string saved_log_line =
      c.log_name.empty() ? c.saved_log_name : quoted(c.saved_log_name);
  EXPECT_EQ(dir.read("hopgat.dat"),
            quoted(sys_path) + "\r\n" + quoted(dat_path) + "\r\n" + quoted(" 2400, 8N1") + "\r\n" +
                saved_log_line + "\r\n" + log_answer_line + "\r\n" + quoted(" THE, ") + "\r\n" +
                quoted(" HERON'S,") + "\r\n" + quoted(" NEST, BBS") + "\r\n");
  EXPECT_EQ(dir.read("BOARDID.CFG"),
            "\"The Attic, Dusty BBS\"\r\n\" Orlin, Sr\"\r\n"
            "\" Shoemaker, Jr\"\r\n\" COM2, fast\"\r\n");

  // The door's own reading of both files, on the real disk.
  testing::CurrentDirectory here(dir.path());
  std::unique_ptr<FileSystem> files = make_host_file_system(HostMap{});
  const DoorSetup setup = read_door_setup(*files);
  EXPECT_EQ(setup.pcboard_sys_path, sys_path);
  EXPECT_EQ(setup.pcboard_dat_path, dat_path);
  EXPECT_EQ(setup.baud_rate, " 2400, 8N1");
  EXPECT_EQ(setup.log_file_name, c.saved_log_name);
  EXPECT_EQ(setup.log_answer, log_answer);
  const BoardIdentity board = read_board_identity(*files);
  EXPECT_EQ(board.board_name, "The Attic, Dusty BBS");
  EXPECT_EQ(board.sysop_first_name, " Orlin, Sr");
  EXPECT_EQ(board.sysop_last_name, " Shoemaker, Jr");
  EXPECT_EQ(board.com_port, " COM2, fast");
}

INSTANTIATE_TEST_SUITE_P(
    Table, HopinstQuotedAnswersTest,
    ::testing::Values(LogAnswers{"log asked for", "Y", " my, log.txt", " my, log.txt"},
                      LogAnswers{"log declined", "\" No, thanks\"", "", "HOPGAT.LOG"}),
    [](const ::testing::TestParamInfo<LogAnswers>& param) {
      return param.param.log_name.empty() ? std::string("Declined") : std::string("Asked");
    });

// PCBoard's file with commas in lines before 52 and in 94 and a quoted line; names with
// commas typed in quotes. The installer shows and saves line 94 whole, and the door opens
// the port of line 52 and writes each value whole into DORINFO1.DEF.
TEST_F(HopinstSetupValuesTest, HopgatWorksFromValuesWithCommas) {
  testing::PtyPair line;  // the caller's line: the port named on line 52
  write_pcboard_dat(testing::PcbDatBuilder()
                        .line(1, "a,b")
                        .sysop_name("SHOEMAKER, ORLIN")
                        .line(10, "1,2,3")
                        .line(30, "\"x, y\", z")
                        .line(51, "COM3:")
                        .serial_device(line.device() + ":")
                        .board_name("The Attic, Dusty BBS"));
  dir.write(std::string(kPcbDir) + "/PCBOARD.SYS", testing::SampleBoard().caller.bytes());
  install({{testing::kTitle, ""},
           {testing::kDatQuestion, quoted(std::string(kPcbDir) + "\\PCBOARD.DAT")},
           {testing::kSysQuestion, quoted(std::string(kPcbDir) + "\\PCBOARD.SYS")},
           {testing::kBaudQuestion, ""},
           {testing::kLogQuestion, "Y"},
           {testing::kLogNameQuestion, quoted("my,log.txt")},
           {testing::kFirstWord, "THE"},
           {testing::kSecondWord, quoted("ATTIC,")},
           {testing::kThirdWord, "DUSTY"},
           {testing::kFirstName, quoted(" Orlin")},
           {testing::kLastName, quoted("Shoemaker, Jr")},
           {testing::kPortQuestion, ""}});
  EXPECT_NE(screen().find("\nSHOEMAKER, ORLIN\n"), std::string::npos) << screen();
  EXPECT_NE(screen().find("\nYour BBS Name: \nThe Attic, Dusty BBS\n"), std::string::npos)
      << screen();
  EXPECT_NE(screen().find("\nBBS Name : The Attic, Dusty BBS\n"), std::string::npos) << screen();
  EXPECT_EQ(dir.read("BOARDID.CFG"),
            "\"The Attic, Dusty BBS\"\r\n\" Orlin\"\r\n\"Shoemaker, Jr\"\r\nCOM1\r\n");

  testing::ProgramResult door = testing::run_program(HOPGAT_PATH, dir.path());
  ASSERT_EQ(door.exit_status, 0) << door.out << door.err;
  EXPECT_NE(line.read_all().find("Door Now Loading!"), std::string::npos);
  EXPECT_EQ(dir.read("DORINFO1.DEF"),
            "The Attic, Dusty BBS\r\n Orlin\r\nShoemaker, Jr\r\nCOM1\r\n2400  BAUD,N,8,1\r\n0\r\n"
            "JOHN\r\nsmith\r\nUnused, Line\r\n1\r\n20\r\n 45 \r\n");
  // Logging is on, into the file named with its comma.
  EXPECT_NE(dir.read("my,log.txt").find("Used By: JOHN smith\r\n"), std::string::npos);
}

}  // namespace
}  // namespace hopgate
