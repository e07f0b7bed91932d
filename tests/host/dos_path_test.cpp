#include "host/posix/dos_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/seq_file.h"
#include "host/io_failure.h"
#include "host/posix/posix_file_system.h"
#include "tests/support/temp_dir.h"

namespace hopgate {
namespace {

class DosPathTest : public ::testing::Test {
 protected:
  // The temporary directory as a DOS name with a drive letter and backslashes.
  std::string dos(const std::string& rest) const {
    std::string path = "C:" + dir.path() + "\\" + rest;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }
  IoFailure failure_of(const std::string& name, PathUse use) {
    try {
      resolve_dos_path(name, use);
    } catch (const IoError& error) {
      return error.failure();
    }
    ADD_FAILURE() << "no failure for " << name;
    return IoFailure::InternalError;
  }

  testing::TempDir dir;
};

TEST_F(DosPathTest, DriveLetterAndBothSeparatorsReachTheFileWithoutRegardToCase) {
  dir.make_dir("Pcb");
  dir.write("Pcb/pcboard.dat", "x");
  EXPECT_EQ(resolve_dos_path(dos("PCB\\PCBOARD.DAT"), PathUse::Open), dir / "Pcb/pcboard.dat");
  EXPECT_EQ(resolve_dos_path(dir.path() + "/pcb/PcBoArD.dAt", PathUse::Open),
            dir / "Pcb/pcboard.dat");
}

TEST_F(DosPathTest, ExactSpellingFirstThenFirstInSortedOrder) {
  dir.write("hopgat.dat", "lower");
  dir.write("HopGat.dat", "mixed");
  EXPECT_EQ(resolve_dos_path(dos("HopGat.dat"), PathUse::Open), dir / "HopGat.dat");
  EXPECT_EQ(resolve_dos_path(dos("HOPGAT.DAT"), PathUse::Open), dir / "HopGat.dat");
  EXPECT_EQ(resolve_dos_path(dos("hopgat.DAT"), PathUse::Create), dir / "HopGat.dat");
}

// Where another spelling comes first in sorted order, the exact one still wins, on every name
// along the path; "." and ".." are names too and lead where they always do.
TEST_F(DosPathTest, ExactSpellingWinsOnEveryNameAndDotsResolve) {
  dir.make_dir("PCB");
  dir.make_dir("pcb");
  dir.write("PCB/usage.log", "upper directory");
  dir.write("pcb/USAGE.LOG", "lower directory, upper file");
  dir.write("pcb/usage.log", "lower directory, lower file");
  EXPECT_EQ(resolve_dos_path(dos("pcb\\usage.log"), PathUse::Open), dir / "pcb/usage.log");
  EXPECT_EQ(resolve_dos_path(dos("pcb\\usage.log"), PathUse::Create), dir / "pcb/usage.log");
  EXPECT_EQ(resolve_dos_path(dos("PCB\\USAGE.LOG"), PathUse::Open), dir / "PCB/usage.log");
  EXPECT_TRUE(std::filesystem::equivalent(
      resolve_dos_path(dos("pcb\\..\\pcb\\.\\usage.log"), PathUse::Open), dir / "pcb/usage.log"));
  EXPECT_TRUE(std::filesystem::equivalent(
      resolve_dos_path(dos("PCB\\..\\PCB\\USAGE.LOG"), PathUse::Open), dir / "PCB/usage.log"));
}

// Both spellings of a file beside each other, in a directory that the name reaches only by
// another spelling: the file's exact spelling wins all the same (the first in byte order would
// be the other one), with or without a later directory spelt exactly.
TEST_F(DosPathTest, ExactSpellingOfTheFileWinsUnderADirectoryFoundByAnother) {
  dir.make_dir("LOGS");
  dir.make_dir("LOGS/Node1");
  for (const char* directory : {"LOGS/", "LOGS/Node1/"}) {
    dir.write(std::string(directory) + "HOPGAT.LOG", "upper");
    dir.write(std::string(directory) + "hopgat.log", "lower");
  }
  for (PathUse use : {PathUse::Open, PathUse::Create}) {
    EXPECT_EQ(resolve_dos_path(dos("logs\\hopgat.log"), use), dir / "LOGS/hopgat.log");
    EXPECT_EQ(resolve_dos_path(dos("logs\\Node1\\hopgat.log"), use), dir / "LOGS/Node1/hopgat.log");
    EXPECT_EQ(resolve_dos_path(dos("logs\\node1\\hopgat.log"), use), dir / "LOGS/Node1/hopgat.log");
  }
}

// A drive the host map gives a directory: its names are found below that directory, without
// regard to case as ever; the directory itself is taken as spelt. Other drives keep the root.
TEST_F(DosPathTest, MappedDriveLeadsBelowItsDirectory) {
  dir.make_dir("drive_c");
  dir.make_dir("drive_c/Pcb");
  dir.write("drive_c/Pcb/PCBOARD.DAT", "x");
  HostMap map;
  map.drives['C'] = dir / "drive_c";
  for (const char* name : {"C:\\PCB\\PCBOARD.DAT", "c:\\pcb\\pcboard.dat", "C:/Pcb/PcBoArD.dAt",
                           "C:PCB\\PCBOARD.DAT"}) {
    EXPECT_EQ(resolve_dos_path(name, PathUse::Open, map), dir / "drive_c/Pcb/PCBOARD.DAT") << name;
    EXPECT_EQ(dos_path_as_found(name, map), dir / "drive_c/Pcb/PCBOARD.DAT") << name;
  }
  EXPECT_EQ(resolve_dos_path("C:\\PCB\\NEW.LOG", PathUse::Create, map),
            dir / "drive_c/Pcb/NEW.LOG");
  EXPECT_EQ(dos_path_as_found("C:\\NONE\\PCBOARD.DAT", map), dir / "drive_c/NONE/PCBOARD.DAT");
  EXPECT_EQ(dos_path_as_found("D:\\NONE\\PCBOARD.DAT", map), "/NONE/PCBOARD.DAT");
  // A name that begins at a root without naming a drive stays on the host's root.
  EXPECT_EQ(resolve_dos_path(dir.path() + "\\drive_c\\pcb\\pcboard.dat", PathUse::Open, map),
            dir / "drive_c/Pcb/PCBOARD.DAT");
  try {
    resolve_dos_path("C:\\NONE\\PCBOARD.DAT", PathUse::Open, map);
    ADD_FAILURE() << "a missing directory below the mapped drive was found";
  } catch (const IoError& error) {
    EXPECT_EQ(error.failure(), IoFailure::PathNotFound);
  }
}

// A name along the path that is a file under its exact spelling ends the path there, though
// another spelling is a directory holding the rest; the rest spelt exactly, or not, alike.
TEST_F(DosPathTest, FileUnderTheExactSpellingIsNoDirectoryOnTheWay) {
  dir.write("pcb", "a file");
  dir.make_dir("PCB");
  dir.write("PCB/PCBOARD.DAT", "x");
  for (const std::string name : {"pcb\\PCBOARD.DAT", "pcb\\pcboard.dat"}) {
    EXPECT_EQ(failure_of(dos(name), PathUse::Open), IoFailure::PathNotFound) << name;
  }
  EXPECT_EQ(resolve_dos_path(dos("Pcb\\pcboard.dat"), PathUse::Open), dir / "PCB/PCBOARD.DAT");
}

TEST_F(DosPathTest, CreatedFileKeepsTheSpellingGiven) {
  EXPECT_EQ(resolve_dos_path(dos("DorInfo1.Def"), PathUse::Create), dir / "DorInfo1.Def");
  // A blank (20h), the first byte after the control characters, is an ordinary byte of a name.
  EXPECT_EQ(resolve_dos_path(dos("usage log"), PathUse::Create), dir / "usage log");
}

TEST_F(DosPathTest, FailuresHaveTheirOwnCodes) {
  dir.make_dir("sub");
  dir.write("file", "x");
  struct Case {
    std::string name;
    PathUse use;
    IoFailure failure;
  };
  const Case cases[] = {
      {"", PathUse::Open, IoFailure::BadFileName},
      {dos("a*b"), PathUse::Create, IoFailure::BadFileName},
      {dos("a?b"), PathUse::Open, IoFailure::BadFileName},
      {dos("a\"b"), PathUse::Open, IoFailure::BadFileName},
      {dos("a<b"), PathUse::Open, IoFailure::BadFileName},
      {dos("a>b"), PathUse::Open, IoFailure::BadFileName},
      {dos("a|b"), PathUse::Open, IoFailure::BadFileName},
      {dos("a\rb"), PathUse::Create, IoFailure::BadFileName},
      {dos("a\tb"), PathUse::Open, IoFailure::BadFileName},
      {dos("a\x1F"
           "b"),
       PathUse::Create, IoFailure::BadFileName},  // the last control character
      {dos("missing"), PathUse::Open, IoFailure::FileNotFound},
      {dos("nodir\\file"), PathUse::Open, IoFailure::PathNotFound},
      {dos("nodir\\file"), PathUse::Create, IoFailure::PathNotFound},
      {dos("file\\inner"), PathUse::Open, IoFailure::PathNotFound},
      {"C:\\", PathUse::Open, IoFailure::PathFileAccessError},
  };
  for (const Case& c : cases) EXPECT_EQ(failure_of(c.name, c.use), c.failure) << c.name;
}

TEST_F(DosPathTest, FileSystemOpensWhatTheOtherSpellingWrote) {
  PosixFileSystem files;
  SeqFile out = open_output(files, dos("hopgat.dat"));
  write_line(out, "C:\\PCB\\PCBOARD.SYS");
  close(out);
  SeqFile in = open_input(files, dos("HOPGAT.DAT"), 0);
  EXPECT_EQ(read_item(in), "C:\\PCB\\PCBOARD.SYS");
  close(in);
  EXPECT_EQ(dir.read("hopgat.dat"), "C:\\PCB\\PCBOARD.SYS\r\n");
}

TEST_F(DosPathTest, DirectoryWhereAFileIsExpectedIsAnAccessError) {
  dir.make_dir("DORINFO1.DEF");
  PosixFileSystem files;
  for (auto action : {+[](PosixFileSystem&f, const std::string&n) { f.open_read(n); },
                      +[](PosixFileSystem&f, const std::string&n) { f.create(n); }}) {
    try {
      action(files, dos("dorinfo1.def"));
      ADD_FAILURE() << "a directory was opened as a file";
    } catch (const IoError& error) {
      EXPECT_EQ(error.failure(), IoFailure::PathFileAccessError);
    }
  }
}

TEST_F(DosPathTest, FullDiskIsReportedOnClose) {
  PosixFileSystem files;
  SeqFile out = open_output(files, "/dev/full");
  write_line(out, "a line");
  try {
    close(out);
    FAIL() << "a write to a full disk reported success";
  } catch (const IoError& error) {
    EXPECT_EQ(error.failure(), IoFailure::DiskFull);
  }
}

}  // namespace
}  // namespace hopgate
