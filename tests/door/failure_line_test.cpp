#include "door/failure_line.h"

#include <gtest/gtest.h>

#include "common/seq_file.h"
#include "host/port_error.h"
#include "tests/support/fake_reporting.h"

namespace hopgate {
namespace {

DoorSetup sample_setup() {
  DoorSetup setup;
  setup.pcboard_sys_path = "C:\\PCB\\PCBOARD.SYS";
  setup.pcboard_dat_path = "C:\\PCB\\PCBOARD.DAT";
  setup.baud_rate = "2400";
  setup.log_file_name = "HOPGAT.LOG";
  return setup;
}

PcbDatItems port(const std::string& designation) {
  PcbDatItems items;
  items.serial_device = designation;
  return items;
}

TEST(FailureLineTest, NamesTheFailureTheTextAndTheStep) {
  testing::TableHostNames names;
  names.files["C:\\PCB\\PCBOARD.DAT"] = "/PCB/PCBOARD.DAT";
  names.files["/bbs/PCBOARD.SYS"] = "/bbs/PCBOARD.SYS";
  names.devices["COM1"] = "/dev/ttyS0";
  DoorSetup setup = sample_setup();
  struct Case {
    IoError error;
    DoorStep step;
    const char* line;
  };
  DoorSetup own_path = setup;
  own_path.pcboard_sys_path = "/bbs/PCBOARD.SYS";
  DoorSetup odd_name = setup;
  odd_name.pcboard_dat_path = "C:\\PCB\\PC\x01\xff.DAT";
  DoorSetup odd_speed = setup;
  odd_speed.baud_rate = "0";
  // Answers pasted with blanks at their ends: kept so, and shown so.
  DoorSetup blanks = setup;
  blanks.pcboard_sys_path = "PCBOARD.SYS ";
  blanks.baud_rate = "9600  ";
  names.files["PCBOARD.SYS "] = "/bbs/door/PCBOARD.SYS ";
  const Case cases[] = {
      {IoError(IoFailure::FileNotFound, blanks.pcboard_sys_path), caller_record_step(blanks),
       "hopgat: File not found (53): \"PCBOARD.SYS \" (\"/bbs/door/PCBOARD.SYS \"), reading "
       "PCBOARD.SYS named on line 1 of HOPGAT.DAT"},
      {IoError(IoFailure::IllegalFunctionCall, blanks.baud_rate), port_speed_step(blanks),
       "hopgat: Illegal function call (5): speed \"9600  \" on line 3 of HOPGAT.DAT is not a "
       "number of bits per second, setting the speed of the serial port"},
      {IoError(IoFailure::DeviceUnavailable, " COM1:"), caller_banner_step(setup, port(" COM1:")),
       "hopgat: Device unavailable (68): port designation \" COM1:\" in item 52 of PCBOARD.DAT "
       "names no serial port of this host, greeting the caller over the serial port named in "
       "item 52 of PCBOARD.DAT"},
      {IoError(IoFailure::PathNotFound, setup.pcboard_dat_path), pcboard_dat_step(setup),
       "hopgat: Path not found (76): C:\\PCB\\PCBOARD.DAT (/PCB/PCBOARD.DAT), reading "
       "PCBOARD.DAT named on line 2 of HOPGAT.DAT"},
      // A name that is its own host path is shown once.
      {IoError(IoFailure::InputPastEnd, own_path.pcboard_sys_path), caller_record_step(own_path),
       "hopgat: Input past end (62): /bbs/PCBOARD.SYS, reading PCBOARD.SYS named on line 1 of "
       "HOPGAT.DAT: it is shorter than the 128 bytes of a caller record"},
      // No host path for a name that cannot be one; its control bytes shown, not sent.
      {IoError(IoFailure::BadFileName, odd_name.pcboard_dat_path), pcboard_dat_step(odd_name),
       "hopgat: Bad file name (64): C:\\PCB\\PC^A\\xFF.DAT, reading PCBOARD.DAT named on line 2 "
       "of HOPGAT.DAT"},
      // The step's other files are named as the failure names them.
      {IoError(IoFailure::DiskFull, "hoplog.WAI"), usage_log_step(setup),
       "hopgat: Disk full (61): hoplog.WAI, adding the caller to the usage log named on line 4 "
       "of HOPGAT.DAT"},
      {IoError(IoFailure::DeviceIoError, "COM1"), caller_banner_step(setup, port("COM1:")),
       "hopgat: Device I/O error (57): COM1: (/dev/ttyS0), greeting the caller over the serial "
       "port named in item 52 of PCBOARD.DAT"},
      {IoError(IoFailure::DeviceUnavailable, ":2400,N,8,1,RS,CD,DS,LF"),
       caller_banner_step(setup, port(":")),
       "hopgat: Device unavailable (68): port designation : in item 52 of PCBOARD.DAT names no "
       "port before its colon, greeting the caller over the serial port named in item 52 of "
       "PCBOARD.DAT"},
      {IoError(IoFailure::IllegalFunctionCall, "COM1:0,N,8,1,RS,CD,DS,LF"),
       caller_banner_step(odd_speed, port("COM1:")),
       "hopgat: Illegal function call (5): speed 0 on line 3 of HOPGAT.DAT is not a number of "
       "bits per second, greeting the caller over the serial port named in item 52 of "
       "PCBOARD.DAT"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure_line(c.error, c.step, names), c.line);
}

TEST(FailureLineTest, LineTooLongNamesItsLine) {
  testing::TableHostNames names;
  names.files["HOPGAT.DAT"] = "/bbs/door/HOPGAT.DAT";
  names.files["C:\\PCB\\PCBOARD.DAT"] = "/PCB/PCBOARD.DAT";
  EXPECT_EQ(failure_line(LineTooLong("HOPGAT.DAT", 3), door_setup_step(), names),
            "hopgat: Bad record number (63): HOPGAT.DAT (/bbs/door/HOPGAT.DAT), reading the door's "
            "setup in the door directory: line 3 is longer than 65536 bytes");
  EXPECT_EQ(failure_line(LineTooLong("C:\\PCB\\PCBOARD.DAT", 107), pcboard_dat_step(sample_setup()),
                         names),
            "hopgat: Bad record number (63): C:\\PCB\\PCBOARD.DAT (/PCB/PCBOARD.DAT), reading "
            "PCBOARD.DAT named on line 2 of HOPGAT.DAT: line 107 is longer than 65536 bytes");
}

TEST(FailureLineTest, PortFailureEndsWithTheReasonTheHostGave) {
  testing::TableHostNames names;
  names.devices["COM1"] = "/dev/ttyS0";
  const DoorSetup setup = sample_setup();
  EXPECT_EQ(failure_line(PortError(IoFailure::PathFileAccessError, "COM1", PortFault::InUse),
                         caller_banner_step(setup, port("COM1:")), names),
            "hopgat: Path/File access error (75): COM1: (/dev/ttyS0), greeting the caller over "
            "the serial port named in item 52 of PCBOARD.DAT: in use by another program");
  // The reason travels with the error wherever it is caught.
  try {
    throw PortError(IoFailure::DeviceIoError, "COM1", PortFault::HungUp);
  } catch (const IoError& error) {
    EXPECT_EQ(port_fault_of(error), PortFault::HungUp);
    EXPECT_STREQ(error.what(), "Device I/O error (57): COM1: the far end has hung up");
  }
  EXPECT_EQ(port_fault_of(IoError(IoFailure::DeviceIoError, "COM1")), std::nullopt);
}

TEST(FailureLineTest, OkNotCheckedAndFailuresWithoutACodeInTheSameForm) {
  testing::TableHostNames names;
  names.devices["COM2"] = "/dev/ttyS1";
  const DoorSetup setup = sample_setup();
  EXPECT_EQ(ok_line(caller_banner_step(setup, port("COM2:")), names),
            "hopgat: ok: COM2: (/dev/ttyS1), greeting the caller over the serial port named in "
            "item 52 of PCBOARD.DAT");
  EXPECT_EQ(ok_line(port_speed_step(setup), names),
            "hopgat: ok: speed 2400 on line 3 of HOPGAT.DAT, setting the speed of the serial port");
  EXPECT_EQ(not_checked_line(drop_file_step(), "why"),
            "hopgat: not checked: writing the drop file in the door directory (why)");
  EXPECT_EQ(failure_line("out of memory\n", drop_file_step()),
            "hopgat: out of memory^J, writing the drop file in the door directory");
}

TEST(FailureLineTest, SpeedTextsReadAsThePortSettingsAreRead) {
  EXPECT_EQ(speed_from_text("2400"), 2400);
  EXPECT_EQ(speed_from_text("000000300"), 300);
  EXPECT_EQ(speed_from_text("999999999"), 999999999);
  for (const char* none : {"", "0", "0000", "1234567890", "24OO", " 2400", "-300", "+300"}) {
    EXPECT_EQ(speed_from_text(none), 0) << none;
  }
  EXPECT_TRUE(designation_well_formed("COM1:"));
  for (const char* bad : {"COM1", ":", "COM1:x", "COM1::", ""}) {
    EXPECT_FALSE(designation_well_formed(bad)) << bad;
  }
}

}  // namespace
}  // namespace hopgate
