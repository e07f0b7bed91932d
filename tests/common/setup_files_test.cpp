#include "common/setup_files.h"

#include <gtest/gtest.h>

#include "common/io_failure.h"
#include "common/pcboard_dat.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/pcboard_dat_builder.h"

namespace hopgate {
namespace {

class SetupFilesTest : public ::testing::Test {
 protected:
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

TEST_F(SetupFilesTest, DoorSetupWrittenIsReadBackForItsFirstFiveItems) {
  DoorSetup setup{"C:\\PCB\\PCBOARD.SYS", "C:\\PCB\\PCBOARD.DAT", "2400", "HOPGAT.LOG", "Y",
                  {"THE", "", ""}};
  write_door_setup(files, setup);
  EXPECT_EQ(files.files["hopgat.dat"],
            "C:\\PCB\\PCBOARD.SYS\r\nC:\\PCB\\PCBOARD.DAT\r\n2400\r\nHOPGAT.LOG\r\nY\r\n"
            "THE\r\n\r\n\r\n");
  files.files["HOPGAT.DAT"] = files.files["hopgat.dat"];
  DoorSetup read = read_door_setup(files);
  EXPECT_EQ(read.pcboard_sys_path, setup.pcboard_sys_path);
  EXPECT_EQ(read.pcboard_dat_path, setup.pcboard_dat_path);
  EXPECT_EQ(read.baud_rate, "2400");
  EXPECT_EQ(read.log_file_name, "HOPGAT.LOG");
  EXPECT_EQ(read.log_answer, "Y");
}

TEST_F(SetupFilesTest, DoorSetupNeedsFiveItems) {
  files.files["HOPGAT.DAT"] = "a\r\nb\r\nc\r\nd\r\ne\r\n";
  EXPECT_EQ(read_door_setup(files).log_answer, "e");
  files.files["HOPGAT.DAT"] = "a\r\nb\r\nc\r\nd\r\n";
  EXPECT_EQ(failure_of([&] { read_door_setup(files); }), IoFailure::InputPastEnd);
}

TEST_F(SetupFilesTest, BoardNameWithCommaShiftsTheLaterFields) {
  files.files["BOARDID.CFG"] = "Heron, Nest\r\nOrlin\r\nShoemaker\r\nCOM2\r\n";
  BoardIdentity identity = read_board_identity(files);
  EXPECT_EQ(identity.board_name, "Heron");
  EXPECT_EQ(identity.sysop_first_name, "Nest");
  EXPECT_EQ(identity.sysop_last_name, "Orlin");
  EXPECT_EQ(identity.com_port, "Shoemaker");
}

TEST_F(SetupFilesTest, EmptyLinesOfBoardIdentityReadBackInPlace) {
  BoardIdentity identity{"Board", "", "", "COM1"};
  write_board_identity(files, identity);
  BoardIdentity read = read_board_identity(files);
  EXPECT_EQ(read.sysop_first_name, "");
  EXPECT_EQ(read.sysop_last_name, "");
  EXPECT_EQ(read.com_port, "COM1");
}

TEST_F(SetupFilesTest, PcboardDatKeepsItemsByPositionNotLine) {
  files.files["P"] = testing::PcbDatBuilder().text();
  PcbDatItems items = read_pcboard_dat(files, "P", kDoorLastItem);
  EXPECT_EQ(items.sysop_name, "ORLIN SYSOP");
  EXPECT_EQ(items.serial_device, "COM1:");
  EXPECT_EQ(items.board_name, "The Heron's Nest BBS!");

  // One comma before line 52 moves every later position by one.
  files.files["P"] = testing::PcbDatBuilder().line(10, "a,b").line(51, "COM3:").text();
  EXPECT_EQ(read_pcboard_dat(files, "P", kDoorLastItem - 1).serial_device, "COM3:");
  // A quoted line is one item even with its comma.
  files.files["P"] = testing::PcbDatBuilder().line(10, "\"a,b\"").text();
  EXPECT_EQ(read_pcboard_dat(files, "P", kDoorLastItem).serial_device, "COM1:");
}

TEST_F(SetupFilesTest, PcboardDatMustHoldEveryItemRead) {
  files.files["P"] = testing::PcbDatBuilder(94).text();
  EXPECT_EQ(read_pcboard_dat(files, "P", kInstallerLastItem).board_name, "The Heron's Nest BBS!");
  EXPECT_EQ(failure_of([&] { read_pcboard_dat(files, "P", kDoorLastItem); }),
            IoFailure::InputPastEnd);
  files.files["P"] = testing::PcbDatBuilder(106).text();
  EXPECT_NO_THROW(read_pcboard_dat(files, "P", kDoorLastItem));
}

}  // namespace
}  // namespace hopgate
