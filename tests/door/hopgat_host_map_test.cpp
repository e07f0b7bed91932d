// The host map as a sysop uses it: a board whose setup and PCBOARD.DAT speak of C:\ and COM3:,
// the map saying what those are here, through the built hopgat, hopgat --check and hopinst.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/host_map_file.h"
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

const char kCallerBanner[] =
    "`Hopgate!'      Version 4.6 Beta 11/25/90 13:54:40\r\n"
    " \r\n \r\n \r\n \r\n \r\n \r\n"
    "Door Now Loading!\r\n";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// A board as PCBoard in a DOS emulator leaves it: its files on the emulator's drive C:, which
// is the directory drive_c here, and named by DOS names in both cases; its line COM3:.
class HopgatHostMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HOPGATE_POSIX_PROGRAMS_ONLY("Windows takes no host map: its drives and ports are its own");
    drive = std::filesystem::canonical(dir.path()).string() + "/drive_c";
    dir.make_dir("drive_c");
    dir.make_dir("drive_c/PCB");
    dir.make_dir("door");
    dir.make_dir("install");
    testing::SampleBoard board;
    dir.write("drive_c/PCB/PCBOARD.DAT", board.pcboard_dat.serial_device("COM3:").text());
    dir.write("drive_c/PCB/PCBOARD.SYS", board.caller.bytes());
    dir.write("door/HOPGAT.DAT",
              testing::door_setup_text("C:\\PCB\\PCBOARD.SYS", "c:\\pcb\\pcboard.dat", board));
    dir.write("door/BOARDID.CFG", board.board_id);
  }

  std::string map_file() const { return dir / "hopgate.map"; }

  testing::ProgramResult hopgat(const std::vector<std::string>& args = {}) {
    std::vector<std::string> all = {"--map", map_file()};
    all.insert(all.end(), args.begin(), args.end());
    return testing::run_program(HOPGAT_PATH, dir / "door", "", all);
  }
  // The whole dialogue, piped: PCBOARD.DAT named as the board's setup names it.
  testing::ProgramResult hopinst(const std::string& dat_path = "c:\\pcb\\pcboard.dat") {
    const std::string typed = "\n" + dat_path +
                              "\nC:\\PCB\\PCBOARD.SYS\n\nN\nTHE\nHERON'S\nNEST\nOrlin\nShoemaker"
                              "\n\nS\n";
    return testing::run_program(HOPINST_PATH, dir / "install", typed, {"--map", map_file()});
  }

  testing::TempDir dir;
  testing::PtyPair line;  // the board's COM3
  std::string drive;      // the host directory that is drive C:
};

TEST_F(HopgatHostMapTest, PortAndDriveOfTheMapLeadToTheLineAndTheFiles) {
  dir.write("hopgate.map",
            "# The emulator's drive and the node's line.\n"
            "\n"
            "c:\t" +
                drive +
                "/   # drive C: of the emulator\n"
                "   \n"
                "COM3: " +
                line.device() + "\n");

  const testing::ProgramResult run = hopgat();
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(line.read_all(), kCallerBanner);
  EXPECT_EQ(dir.read("door/DORINFO1.DEF"),
            "The Heron's Nest BBS!\r\nOrlin\r\nShoemaker\r\nCOM1\r\n2400  BAUD,N,8,1\r\n0\r\n"
            "JOHN\r\nsmith\r\nUnused, Line\r\n1\r\n20\r\n 45 \r\n");

  const testing::ProgramResult check = hopgat({"--check"});
  EXPECT_EQ(check.exit_status, 0) << check.out;
  const std::vector<std::string> lines = lines_of(check.out);
  ASSERT_EQ(lines.size(), 11U) << check.out;
  EXPECT_EQ(lines[0], "hopgat: ok: " + map_file() + ", reading the host map named by --map");
  EXPECT_EQ(lines[2], "hopgat: ok: c:\\pcb\\pcboard.dat (" + drive +
                          "/PCB/PCBOARD.DAT), reading PCBOARD.DAT named on line 2 of HOPGAT.DAT");
  EXPECT_EQ(lines[3], "hopgat: ok: C:\\PCB\\PCBOARD.SYS (" + drive +
                          "/PCB/PCBOARD.SYS), reading PCBOARD.SYS named on line 1 of HOPGAT.DAT");
  EXPECT_EQ(lines[5], "hopgat: ok: COM3: (" + line.device() +
                          "), opening the serial port named in item 52 of PCBOARD.DAT");
  EXPECT_EQ(line.read_all(), "");

  const testing::ProgramResult install = hopinst();
  EXPECT_EQ(install.exit_status, 0) << install.out;
  EXPECT_NE(install.out.find("BBS Name : The Heron's Nest BBS!\n"), std::string::npos)
      << install.out;
  EXPECT_TRUE(dir.read("install/hopgat.dat")
                  .starts_with("C:\\PCB\\PCBOARD.SYS\r\nc:\\pcb\\pcboard.dat\r\n"));
  // A name on the mapped drive that leads nowhere is shown where it was looked for.
  const testing::ProgramResult missing = hopinst("C:\\NONE\\PCBOARD.DAT");
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_NE(missing.out.find("HOPINST stopped: Path not found (76): C:\\NONE\\PCBOARD.DAT (" +
                             drive + "/NONE/PCBOARD.DAT), reading PCBOARD.DAT\n"),
            std::string::npos)
      << missing.out;
}

// What stands under the map's name, when it is no map file.
enum class Planted { Nothing, Directory, DanglingLink, Fifo, NullDevice };

// A map of exactly its bound, its entries after comment lines, is read whole.
TEST_F(HopgatHostMapTest, MapOfExactlyItsBoundIsRead) {
  const std::string entries = "C: " + drive + "\nCOM3: " + line.device() + "\n";
  std::string padding;
  while (padding.size() + entries.size() < kHostMapSizeLimit) {
    padding += "#" +
               std::string(std::min<std::size_t>(
                               78, kHostMapSizeLimit - entries.size() - padding.size() - 2),
                           '-') +
               "\n";
  }
  ASSERT_EQ(padding.size() + entries.size(), kHostMapSizeLimit);
  dir.write("hopgate.map", padding + entries);
  const testing::ProgramResult check = hopgat({"--check"});
  EXPECT_EQ(check.exit_status, 0) << check.out;
  EXPECT_EQ(lines_of(check.out).at(0),
            "hopgat: ok: " + map_file() + ", reading the host map named by --map");
}

// A map file of a gigabyte (sparse) is refused after its bound and one byte more are read: in a
// few megabytes, under an address space far smaller than the file.
TEST_F(HopgatHostMapTest, MapFileFarOverItsBoundIsRefusedWithoutBeingReadWhole) {
  dir.write("hopgate.map", "");
  std::filesystem::resize_file(map_file(), std::uintmax_t{1} << 30);
  testing::Limits limits;
  if (!testing::kSanitizedPrograms) limits.address_space = std::size_t{256} << 20;
  const testing::LimitedResult check =
      testing::run_limited(HOPGAT_PATH, dir / "door", {"--map", map_file(), "--check"}, limits);
  ASSERT_FALSE(check.timed_out);
  EXPECT_EQ(check.exit_status, 1) << check.out << check.err;
  EXPECT_EQ(lines_of(check.out).at(0),
            "hopgat: Bad record number (63): " + map_file() +
                ", reading the host map named by --map: it is longer than the 65536 bytes a map "
                "may hold");
  if (!testing::kSanitizedPrograms) {
    EXPECT_LT(check.max_rss_kib, 16 * 1024);
  }
}

// Maps that do not read: each program names the map file, and the line where there is one.
struct MapFault {
  const char* what;
  std::optional<std::string> text;  // none: no map file is written
  const char* failure;              // "Bad record number (63)"
  const char* why;                  // after the file: ": line 3 ...", or nothing
  const char* cause;                // the crash screen's
  Planted planted = Planted::Nothing;
};

class HopgatHostMapFaultTest : public HopgatHostMapTest,
                               public ::testing::WithParamInterface<MapFault> {};

TEST_P(HopgatHostMapFaultTest, EveryProgramNamesTheMapFileAndItsLine) {
  const MapFault& c = GetParam();
  if (c.text) dir.write("hopgate.map", *c.text);
  switch (c.planted) {
    case Planted::Nothing:
      break;
    case Planted::Directory:
      dir.make_dir("hopgate.map");
      break;
    case Planted::DanglingLink:
      std::filesystem::create_symlink(dir / "gone.map", map_file());
      break;
    case Planted::Fifo:
      ASSERT_EQ(::mkfifo(map_file().c_str(), 0600), 0);
      break;
    case Planted::NullDevice:
      std::filesystem::create_symlink("/dev/null", map_file());
      break;
  }
  dir.write("door/DORINFO1.DEF", "from an earlier run\r\n");

  const testing::ProgramResult run = hopgat();
  EXPECT_EQ(run.exit_status, 1) << c.what << run.out;
  EXPECT_EQ(run.err, "hopgat: " + std::string(c.failure) + ": " + map_file() +
                         ", reading the host map named by --map" + c.why + "\n");
  EXPECT_NE(run.out.find("It Is Because: \n" + std::string(c.cause) + "\n"), std::string::npos)
      << run.out;
  EXPECT_TRUE(dir.exists("door/HOPGAT.ERR"));
  EXPECT_EQ(dir.read("door/DORINFO1.DEF"), "from an earlier run\r\n");
  EXPECT_EQ(line.read_all(), "") << "the caller was sent something";

  const testing::ProgramResult check = hopgat({"--check"});
  EXPECT_EQ(check.exit_status, 1);
  const std::vector<std::string> lines = lines_of(check.out);
  ASSERT_EQ(lines.size(), 11U) << check.out;
  EXPECT_EQ(lines[0] + "\n", run.err);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_TRUE(lines[i].starts_with("hopgat: not checked: ")) << lines[i];
    EXPECT_TRUE(lines[i].ends_with(" (the host map could not be read)")) << lines[i];
  }

  const testing::ProgramResult install = hopinst();
  EXPECT_EQ(install.exit_status, 1) << install.out;
  EXPECT_NE(install.out.find("HOPINST stopped: " + std::string(c.failure) + ": " + map_file() +
                             c.why + "\n"),
            std::string::npos)
      << install.out;
  EXPECT_EQ(install.out.find("EasyInstall"), std::string::npos) << "the dialogue began";
  EXPECT_TRUE(std::filesystem::is_empty(dir / "install"));
}

const char kBadRecord[] = "Bad record number (63)";
const char kBadRecordCause[] = "Configuration Error: Bad Record";
const char kAccess[] = "Path/File access error (75)";
const char kAccessCause[] = "Cause Of Error Unknown";

INSTANTIATE_TEST_SUITE_P(
    Table, HopgatHostMapFaultTest,
    ::testing::Values(
        MapFault{"BadLine", "# ports\n\nCOM3 /dev/ttyS2\n", kBadRecord,
                 ": line 3 is neither COMn: DEVICE nor X: DIRECTORY", kBadRecordCause},
        MapFault{"MissingNamedFile", std::nullopt, "File not found (53)", "",
                 "Configuration Error: File Not Found"},
        MapFault{"ADirectoryNamedAsTheMap", std::nullopt, kAccess,
                 ": a directory, not a regular file", kAccessCause, Planted::Directory},
        // A map name that is there but leads to no map is no "no map".
        MapFault{"DanglingLinkAsTheMap", std::nullopt, kAccess, ": a link that leads to no file",
                 kAccessCause, Planted::DanglingLink},
        MapFault{"FifoAsTheMap", std::nullopt, kAccess, ": a FIFO, not a regular file",
                 kAccessCause, Planted::Fifo},
        MapFault{"NullDeviceAsTheMap", std::nullopt, kAccess, ": a device, not a regular file",
                 kAccessCause, Planted::NullDevice},
        MapFault{"MapOneByteOverItsBound", std::string(kHostMapSizeLimit + 1, '\n'), kBadRecord,
                 ": it is longer than the 65536 bytes a map may hold", kBadRecordCause},
        MapFault{"TwoEntriesForOneName", "C: /srv/a\nCOM3: /dev/ttyS2\nc: /srv/b\n", kBadRecord,
                 ": line 3 gives C: again, first given on line 1", kBadRecordCause}),
    testing::name_by(&MapFault::what));

}  // namespace
}  // namespace hopgate
