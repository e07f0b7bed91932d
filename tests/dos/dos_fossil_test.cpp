// HOPGAT.EXE of the DOS build in DOSBox on a port that a FOSSIL driver serves: the resident
// stand-in FOSSIL.COM answers interrupt 14h, records each call that changes the port and the
// bytes it takes, and sends those bytes on to COM1's UART, where the test reads them as the
// caller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/dos/support/dos_board.h"
#include "tests/dos/support/dos_machine.h"
#include "tests/support/sample_board.h"
#include "tests/support/test_name.h"

namespace hopgate {
namespace {

using testing::DosMachine;
using testing::DosRunResult;
using testing::SampleBoard;

const char kCallerBanner[] =
    "`Hopgate!'      Version 4.6 Beta 11/25/90 13:54:40\r\n"
    " \r\n \r\n \r\n \r\n \r\n \r\n"
    "Door Now Loading!\r\n";

std::string door(const std::string& name) { return std::string(testing::kDoorDir) + "\\" + name; }

std::string messages(const DosRunResult& result, const DosMachine& dos) {
  return "errors: " + testing::run_file(dos, "ERR.TXT") +
         "\nFOSSIL: " + testing::run_file(dos, "FOSSIL.LOG") + "\nDOSBox: " + result.dosbox_log;
}

// The stand-in made resident with `arguments`, then `commands`, then its records written to
// C:\TEST\FOSSIL.LOG and C:\TEST\FOSSIL.OUT.
DosRunResult run_with_fossil(DosMachine& dos, const std::string& arguments,
                             const std::vector<std::string>& commands) {
  dos.copy_in(HOPGATE_DOS_FOSSIL, "BIN\\FOSSIL.COM");
  std::vector<std::string> all{"C:\\BIN\\FOSSIL.COM " + arguments};
  all.insert(all.end(), commands.begin(), commands.end());
  all.insert(all.end(), {"CD \\TEST", "C:\\BIN\\FOSSIL.COM /R"});
  return dos.run(all);
}

struct SpeedCase {
  const char* what;
  std::string speed;
  const char* calls;  // what the stand-in recorded
};

class DosFossilBannerTest : public ::testing::TestWithParam<SpeedCase> {};

// The port is looked at (initialised and given back again) before it is opened. The banner goes
// through the driver, the speed is set only where function 00h has it, and the port is given
// back with DTR as the initialisation left it: raised, never lowered.
TEST_P(DosFossilBannerTest, BannerGoesThroughTheDriverAndDtrStaysUp) {
  const SpeedCase& c = GetParam();
  DosMachine dos;
  SampleBoard board;
  board.baud_rate = c.speed;
  testing::put_board(dos, board);
  testing::put_programs(dos);
  const DosRunResult result =
      run_with_fossil(dos, "0", {testing::kToDoor, testing::hopgat_command()});
  ASSERT_FALSE(result.timed_out) << messages(result, dos);
  ASSERT_EQ(result.errorlevels.size(), 5U) << messages(result, dos);
  EXPECT_EQ(result.errorlevels[2], 0) << messages(result, dos);
  EXPECT_EQ(result.errorlevels[4], 0) << messages(result, dos);
  EXPECT_EQ(dos.read("TEST\\FOSSIL.OUT"), kCallerBanner);
  EXPECT_EQ(result.caller_bytes, kCallerBanner);
  EXPECT_EQ(testing::run_file(dos, "FOSSIL.LOG"), c.calls);
  EXPECT_TRUE(dos.exists(door("DORINFO1.DEF"))) << messages(result, dos);
  EXPECT_FALSE(dos.exists(door("HOPGAT.ERR")));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DosFossilBannerTest,
    ::testing::Values(
        SpeedCase{"at 2400", "2400",
                  "init 0\ndtr 0 up\ndeinit 0\ninit 0\ndtr 0 up\nspeed 0 A3\ndeinit 0\n"},
        SpeedCase{"at 38400", "38400",
                  "init 0\ndtr 0 up\ndeinit 0\ninit 0\ndtr 0 up\nspeed 0 23\ndeinit 0\n"},
        // Beyond what function 00h can set: the driver keeps the speed it has.
        SpeedCase{"at 57600", "57600", "init 0\ndtr 0 up\ndeinit 0\ninit 0\ndtr 0 up\ndeinit 0\n"}),
    testing::name_by(&SpeedCase::what));

TEST(DosFossilTest, DriverThatTakesNoByteEndsInTheCrashReportWithDtrUp) {
  DosMachine dos;
  SampleBoard board;
  testing::put_board(dos, board);
  testing::put_programs(dos);
  dos.write(door("DORINFO1.DEF"), "from an earlier run\r\n");
  const DosRunResult result =
      run_with_fossil(dos, "0 /N", {testing::kToDoor, testing::hopgat_command()});
  ASSERT_FALSE(result.timed_out) << messages(result, dos);
  ASSERT_EQ(result.errorlevels.size(), 5U) << messages(result, dos);
  EXPECT_EQ(result.errorlevels[2], 1) << messages(result, dos);
  const std::string told = testing::run_file(dos, "ERR.TXT");
  EXPECT_TRUE(told.starts_with("hopgat: Device I/O error (57): COM1:")) << told;
  EXPECT_TRUE(told.ends_with(": the line took no output in time\n")) << told;
  const std::string report = dos.read(door("HOPGAT.ERR"));
  EXPECT_NE(report.find("Configuration Error: Input/Output Error With COM Port\r\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(dos.read(door("DORINFO1.DEF")), "from an earlier run\r\n");
  // What the driver still held is dropped, and the port given back with DTR up.
  EXPECT_EQ(testing::run_file(dos, "FOSSIL.LOG"),
            "init 0\ndtr 0 up\ndeinit 0\ninit 0\ndtr 0 up\nspeed 0 A3\npurge-out 0\ndeinit 0\n");
  EXPECT_EQ(dos.read("TEST\\FOSSIL.OUT"), "");
  EXPECT_EQ(result.caller_bytes, "");
}

TEST(DosFossilTest, PortTheDriverDoesNotServeGoesThroughTheUart) {
  DosMachine dos;
  SampleBoard board;
  testing::put_board(dos, board);
  testing::put_programs(dos);
  // The stand-in serves COM2 only; the door's port is COM1.
  const DosRunResult result =
      run_with_fossil(dos, "1", {testing::kToDoor, testing::hopgat_command()});
  ASSERT_FALSE(result.timed_out) << messages(result, dos);
  ASSERT_EQ(result.errorlevels.size(), 5U) << messages(result, dos);
  EXPECT_EQ(result.errorlevels[2], 0) << messages(result, dos);
  EXPECT_EQ(result.caller_bytes, kCallerBanner);
  EXPECT_EQ(testing::run_file(dos, "FOSSIL.LOG"), "");
  EXPECT_EQ(dos.read("TEST\\FOSSIL.OUT"), "");
}

// --check's lines, standard output then standard error.
std::string check_text(const DosMachine& dos) {
  return testing::run_file(dos, "OUT.TXT") + testing::run_file(dos, "CHECKERR.TXT");
}

TEST(DosFossilTest, CheckSaysWhichWayThePortGoesAndSendsNothing) {
  DosMachine dos;
  SampleBoard board;
  testing::put_board(dos, board);
  testing::put_programs(dos);
  const std::string check =
      testing::with_output_to("OUT.TXT", "CHECKERR.TXT", "HOPGAT.EXE --check");
  const DosRunResult result = run_with_fossil(dos, "0", {testing::kToDoor, check});
  ASSERT_FALSE(result.timed_out) << messages(result, dos);
  EXPECT_EQ(result.errorlevels[2], 0) << check_text(dos);
  EXPECT_NE(check_text(dos).find("hopgat: ok: COM1: through its FOSSIL driver (interrupt 14h)\n"),
            std::string::npos)
      << check_text(dos);
  EXPECT_EQ(dos.read("TEST\\FOSSIL.OUT"), "");
  // Each look at the port initialises it and gives it back; nothing more.
  const std::string looks = testing::run_file(dos, "FOSSIL.LOG");
  const std::string look = "init 0\ndtr 0 up\ndeinit 0\n";
  EXPECT_FALSE(looks.empty());
  for (std::size_t at = 0; at < looks.size(); at += look.size())
    EXPECT_EQ(looks.substr(at, look.size()), look) << looks;
  EXPECT_EQ(result.caller_bytes, "");

  DosMachine plain;
  testing::put_board(plain, board);
  testing::put_programs(plain);
  const DosRunResult uart = plain.run({testing::kToDoor, check});
  ASSERT_FALSE(uart.timed_out) << uart.dosbox_log;
  EXPECT_EQ(uart.errorlevels[1], 0) << check_text(plain);
  EXPECT_NE(check_text(plain).find("hopgat: ok: COM1: through the UART at 03F8h\n"),
            std::string::npos)
      << check_text(plain);
  EXPECT_EQ(uart.caller_bytes, "");
}

}  // namespace
}  // namespace hopgate
