/*
 * Checks the setup files in both directions: values become lines, file_of joins these into a file
 * in memory, and the matching reader must give the values back. Quoting carries this, since a bare
 * comma ends an item and leading blanks are passed over. The door setup and board identity readers
 * take a fixed number of items in order, so a short file fails and a stray comma shifts what
 * follows. read_pcboard_dat goes by line number instead, up to the last item its caller names.
 */
#include "common/setup_files.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "host/io_failure.h"
#include "common/pcboard_dat.h"
#include "common/seq_file.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/pcboard_dat_builder.h"

namespace hopgate {
namespace {

class SetupFilesTest : public ::testing::Test {
 protected:
  // Runs action and returns the failure of the IoError it throws; any other exception passes
  // through to the test. FAIL cannot be used in a function that returns a value, so a missing
  // error is added as a failure and InternalError only fills the return.
  IoFailure failure_of(const std::function<void()>& action) {
    try {
      action();
    } catch (const IoError& error) {
      return error.failure();
    }
    ADD_FAILURE() << "no failure raised";
    return IoFailure::InternalError;
  }

  testing::MemoryFileSystem files;
};

std::string file_of(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

TEST_F(SetupFilesTest, DoorSetupWrittenIsReadBackForItsFirstFiveItems) {
  DoorSetup setup{"C:\\PCB\\PCBOARD.SYS", "C:\\PCB\\PCBOARD.DAT", "2400", "HOPGAT.LOG", "Y",
                  {"THE", "", ""}};
  // Values that read back as they are stay unquoted: the same lines as before quoting.
  EXPECT_EQ(door_setup_lines(setup),
            (std::vector<std::string>{"C:\\PCB\\PCBOARD.SYS", "C:\\PCB\\PCBOARD.DAT", "2400",
                                      "HOPGAT.LOG", "Y", "THE", "", ""}));
  // Each of the first five values would change if written bare: a leading blank would be skipped,
  // and a comma would end the item early.
  setup = {" C:\\PCB\\PCBOARD.SYS", "C:\\A,B\\PCBOARD.DAT", " 2400", "my,log.txt", " Y",
           {"THE,", " ", ""}};
  files.files["HOPGAT.DAT"] = file_of(door_setup_lines(setup));
  DoorSetup read = read_door_setup(files);
  EXPECT_EQ(read.pcboard_sys_path, setup.pcboard_sys_path);
  EXPECT_EQ(read.pcboard_dat_path, setup.pcboard_dat_path);
  EXPECT_EQ(read.baud_rate, setup.baud_rate);
  EXPECT_EQ(read.log_file_name, setup.log_file_name);
  EXPECT_EQ(read.log_answer, setup.log_answer);
  // The reader stops after five items, so the sixth is checked on the written line, where its
  // comma has brought quotes.
  EXPECT_EQ(door_setup_lines(setup)[5], "\"THE,\"");
}

TEST_F(SetupFilesTest, BoardIdentityWrittenIsReadBackWhole) {
  // The first identity has empty names, which must come back as empty items and not let COM1 move
  // up; the second needs quotes for its commas and its leading blank.
  for (const BoardIdentity& identity :
       {BoardIdentity{"Board", "", "", "COM1"},
        BoardIdentity{"The Attic, Dusty BBS", " Orlin", "Shoemaker, Jr", "COM2"}}) {
    files.files["BOARDID.CFG"] = file_of(board_identity_lines(identity));
    BoardIdentity read = read_board_identity(files);
    EXPECT_EQ(read.board_name, identity.board_name);
    EXPECT_EQ(read.sysop_first_name, identity.sysop_first_name);
    EXPECT_EQ(read.sysop_last_name, identity.sysop_last_name);
    EXPECT_EQ(read.com_port, identity.com_port);
  }
}

TEST_F(SetupFilesTest, ValueThatNoLineReadsBackAsIsRefused) {
  // The comma calls for quotes, but the value has quotes of its own, which would end a quoted item
  // too soon. The CR in the next value is itself a line end.
  EXPECT_THROW(board_identity_lines({"a, \"b\"", "", "", "COM1"}), std::invalid_argument);
  EXPECT_THROW(door_setup_lines({"a", "b", "c", "d", "e\r", {"", "", ""}}), std::invalid_argument);
}

TEST_F(SetupFilesTest, DoorSetupNeedsFiveItems) {
  files.files["HOPGAT.DAT"] = "a\r\nb\r\nc\r\nd\r\ne\r\n";
  EXPECT_EQ(read_door_setup(files).log_answer, "e");
  files.files["HOPGAT.DAT"] = "a\r\nb\r\nc\r\nd\r\n";
  EXPECT_EQ(failure_of([&] { read_door_setup(files); }), IoFailure::InputPastEnd);
}

// A BOARDID.CFG written before values were quoted reads as it always did.
TEST_F(SetupFilesTest, UnquotedBoardNameWithCommaShiftsTheLaterFields) {
  // The comma makes five items of four lines: Heron, Nest, Orlin, Shoemaker, COM2. The reader
  // takes four, so the port becomes Shoemaker and COM2 is left over.
  files.files["BOARDID.CFG"] = "Heron, Nest\r\nOrlin\r\nShoemaker\r\nCOM2\r\n";
  BoardIdentity identity = read_board_identity(files);
  EXPECT_EQ(identity.board_name, "Heron");
  EXPECT_EQ(identity.sysop_first_name, "Nest");
  EXPECT_EQ(identity.sysop_last_name, "Orlin");
  EXPECT_EQ(identity.com_port, "Shoemaker");
}

TEST_F(SetupFilesTest, PcboardDatKeepsItemsByLine) {
  files.files["P"] = testing::PcbDatBuilder().text();
  PcbDatItems items = read_pcboard_dat(files, "P", kDoorLastItem);
  EXPECT_EQ(items.sysop_name, "ORLIN SYSOP");
  EXPECT_EQ(items.serial_device, "COM1:");
  EXPECT_EQ(items.board_name, "The Heron's Nest BBS!");

  // Commas before line 52 and in line 94 move nothing and cut nothing; a quoted line gives
  // the text between its quotes.
  files.files["P"] = testing::PcbDatBuilder()
                         .line(1, "a,b")
                         .line(2, "\"SYSOP, ORLIN\"")
                         .line(10, "1,2,3")
                         .line(51, "COM3:")
                         .board_name("The Attic, Dusty BBS")
                         .text();
  items = read_pcboard_dat(files, "P", kDoorLastItem);
  EXPECT_EQ(items.sysop_name, "SYSOP, ORLIN");
  EXPECT_EQ(items.serial_device, "COM1:");
  EXPECT_EQ(items.board_name, "The Attic, Dusty BBS");
}

TEST_F(SetupFilesTest, PcboardDatMustHoldEveryItemRead) {
  // With 94 lines the file reaches the board name, enough for the installer's last item but not
  // for the door's; with 106 the door's is there too.
  files.files["P"] = testing::PcbDatBuilder(94).text();
  EXPECT_EQ(read_pcboard_dat(files, "P", kInstallerLastItem).board_name, "The Heron's Nest BBS!");
  EXPECT_EQ(failure_of([&] { read_pcboard_dat(files, "P", kDoorLastItem); }),
            IoFailure::InputPastEnd);
  files.files["P"] = testing::PcbDatBuilder(106).text();
  EXPECT_NO_THROW(read_pcboard_dat(files, "P", kDoorLastItem));
}

// A line longer than the bound fails the reading of its file, naming the line, when it is one
// the reading comes to; lines past the last item read are never read.
TEST_F(SetupFilesTest, LineTooLongFailsTheFileOnlyWhereItIsRead) {
  const std::string too_long(kLongestLine + 1, 'x');
  struct Case {
    const char* file;
    int long_line;
    std::function<void()> read;
    long failing_line;  // 0: read whole
  };
  const auto door_setup = [&] { read_door_setup(files); };
  const auto board_identity = [&] { read_board_identity(files); };
  const auto door_pcboard_dat = [&] { read_pcboard_dat(files, "P", kDoorLastItem); };
  const auto installer_pcboard_dat = [&] { read_pcboard_dat(files, "P", kInstallerLastItem); };
  const Case cases[] = {
      {"HOPGAT.DAT", 3, door_setup, 3},      {"HOPGAT.DAT", 6, door_setup, 0},
      {"BOARDID.CFG", 1, board_identity, 1}, {"BOARDID.CFG", 4, board_identity, 4},
      {"P", 52, door_pcboard_dat, 52},       {"P", 100, door_pcboard_dat, 100},
      {"P", 100, installer_pcboard_dat, 0},  {"P", 107, door_pcboard_dat, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines(std::string(c.file) == "P" ? 108 : 8, "COM1:");
    lines[c.long_line - 1] = too_long;
    // Replaces the whole map, so no file of an earlier case stays; the lambdas hold files by
    // reference and read what is put here.
    files.files = {{c.file, file_of(lines)}};
    try {
      c.read();
      // Reached only when nothing was thrown, so the case must expect 0. An error where 0 is
      // expected fails below, as line numbers start at 1.
      EXPECT_EQ(c.failing_line, 0) << c.file << " read with line " << c.long_line << " too long";
    } catch (const LineTooLong& error) {
      EXPECT_EQ(error.line_number(), c.failing_line) << c.file << " line " << c.long_line;
      EXPECT_EQ(error.subject(), c.file);
    }
  }
}

}  // namespace
}  // namespace hopgate
