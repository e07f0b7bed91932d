/*
 * Checks how DOS-style names become host paths and device nodes, against a temporary tree with one
 * mixed-case directory and one lower-case file. Parts of a path are matched without regard to case
 * as long as they exist; from the first missing part on, the name's own spelling is kept. Names
 * that cannot be mapped give no value rather than an error.
 */
#include "host/posix/posix_host_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/temp_dir.h"

namespace hopgate {
namespace {

TEST(PosixHostNamesTest, FilePathsAsFarAsTheyExistTheRestAsGiven) {
  testing::TempDir dir;
  dir.make_dir("Pcb");
  dir.write("Pcb/pcboard.dat", "x");
  // The system reports the current directory with symbolic links resolved, so relative names are
  // expected under the canonical path, absolute ones under the path as given.
  const std::string real = std::filesystem::canonical(dir.path()).string();
  // For a directory /tmp/x this ends as C:\tmp\x\, the drive standing for the host's root.
  std::string dos = "C:" + dir.path() + "\\";
  std::replace(dos.begin(), dos.end(), '/', '\\');
  PosixHostNames names;
  testing::CurrentDirectory here(dir.path());
  struct Case {
    std::string name;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {dos + "PCB\\PCBOARD.DAT", dir / "Pcb/pcboard.dat"},
      {dos + "PCB\\PCBOARD.SYS", dir / "Pcb/PCBOARD.SYS"},  // no such file: as given
      {dos + "NOPE\\PCBOARD.DAT", dir / "NOPE/PCBOARD.DAT"},
      {dos + "NOPE\\pcb\\PCBOARD.DAT", dir / "NOPE/pcb/PCBOARD.DAT"},  // nothing past the gap
      {"pcb\\PCBOARD.DAT", real + "/Pcb/pcboard.dat"},                 // from the current dir
      {"HOPGAT.DAT", real + "/HOPGAT.DAT"},
      {"C:\\", "/"},
      {"PCB?.DAT", std::nullopt},
      {"", std::nullopt},
      {std::string("A\x01"), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(names.file_path(c.name), c.path) << c.name;
}

TEST(PosixHostNamesTest, DevicePathsOfDesignations) {
  PosixHostNames names;
  EXPECT_EQ(names.device_path("COM1"), "/dev/ttyS0");
  EXPECT_EQ(names.device_path("com12"), "/dev/ttyS11");
  EXPECT_EQ(names.device_path("/dev/ttyUSB0"), "/dev/ttyUSB0");
  for (const char* none : {"COM0", "LPT1", "COM", "", "COM1:"}) {
    EXPECT_EQ(names.device_path(none), std::nullopt) << none;
  }
}

}  // namespace
}  // namespace hopgate
