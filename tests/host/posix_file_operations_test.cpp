// Whole-file replacement and removal on the real disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "common/io_failure.h"
#include "host/posix/posix_file_system.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_dir.h"

namespace hopgate {
namespace {

namespace fs = std::filesystem;

std::set<std::string> names_in(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Bytes of every value, 1Ah and CR LF among them, in a pattern that does not repeat soon.
std::string mixed_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  unsigned state = 12345;
  for (char& c : bytes) {
    state = state * 1103515245U + 12345U;
    c = static_cast<char>(state >> 16);
  }
  return bytes;
}

class PosixFileOperationsTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  PosixFileSystem files;
};

TEST_F(PosixFileOperationsTest, JoinReplacesTheFileByteForByteAndLeavesNothingElse) {
  const std::string big = mixed_bytes(3 * 1024 * 1024 + 17);
  dir.write("Log.TXT", "old log\r\n");
  dir.write("A", "entry\r\n\x1A");
  dir.write("b", big);
  auto replacement = files.replace(dir / "LOG.txt");
  replacement->append_file(dir / "a");
  replacement->append_file(dir / "B");
  EXPECT_EQ(dir.read("Log.TXT"), "old log\r\n");  // nothing changes before the commit
  replacement->commit();
  EXPECT_EQ(dir.read("Log.TXT"), "entry\r\n\x1A" + big);
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"A", "Log.TXT", "b"}));
}

TEST_F(PosixFileOperationsTest, TemporariesOfKilledRunsAreRemovedOthersKept) {
  // A process that has ended: its temporary can only be left from a run that was killed.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string abandoned = "LOG.hopgate-" + std::to_string(gone) + "-0.tmp";
  const std::string running = "LOG.hopgate-" + std::to_string(::getppid()) + "-0.tmp";
  const std::string other_file = "OTHER.hopgate-" + std::to_string(gone) + "-0.tmp";
  for (const std::string& name : {abandoned, running, other_file}) dir.write(name, "half");
  dir.write("LOG", "old");
  dir.write("new", "new");
  auto replacement = files.replace(dir / "LOG");
  replacement->append_file(dir / "new");
  replacement->commit();
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"LOG", "new", running, other_file}));
  EXPECT_EQ(dir.read("LOG"), "new");
}

TEST_F(PosixFileOperationsTest, DroppedReplacementLeavesTheOldFileAndNoTemporary) {
  dir.write("log", "old");
  dir.write("a", "new");
  {
    auto replacement = files.replace(dir / "log");
    replacement->append_file(dir / "a");
    EXPECT_EQ(names_in(dir.path()).size(), 3U);  // the temporary file, beside the log
  }
  EXPECT_EQ(dir.read("log"), "old");
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"a", "log"}));
}

TEST_F(PosixFileOperationsTest, MissingSourceOrDirectoryIsReportedAsMissing) {
  auto replacement = files.replace(dir / "log");
  try {
    replacement->append_file(dir / "none");
    FAIL();
  } catch (const IoError& error) {
    EXPECT_EQ(error.failure(), IoFailure::FileNotFound);
  }
  try {
    replacement->append_file(dir / "nodir/none");
    FAIL();
  } catch (const IoError& error) {
    EXPECT_EQ(error.failure(), IoFailure::PathNotFound);
  }
}

TEST_F(PosixFileOperationsTest, ReplacementKeepsPermissionsAndLinks) {
  dir.write("real.log", "old");
  ::chmod((dir / "real.log").c_str(), 0640);
  fs::create_symlink("real.log", dir / "link.log");
  dir.write("a", "new");
  auto replacement = files.replace(dir / "LINK.LOG");
  replacement->append_file(dir / "a");
  replacement->commit();
  EXPECT_TRUE(fs::is_symlink(dir / "link.log"));
  EXPECT_EQ(dir.read("real.log"), "new");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "real.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640U);
}

TEST_F(PosixFileOperationsTest, DirectoryCannotBeReplaced) {
  dir.make_dir("log");
  EXPECT_THROW(files.replace(dir / "log"), IoError);
}

TEST_F(PosixFileOperationsTest, FullDiskLeavesTheOldFileWhole) {
  dir.make_dir("small");
  testing::SmallDisk disk(dir / "small", 512 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const std::string old = mixed_bytes(100 * 1024);
  dir.write("small/log", old);
  dir.write("a", mixed_bytes(200 * 1024));
  disk.fill("filler", 64 * 1024);
  {
    auto replacement = files.replace(dir / "small/log");
    try {
      replacement->append_file(dir / "a");
      FAIL() << "the copy fitted";
    } catch (const IoError& error) {
      EXPECT_EQ(error.failure(), IoFailure::DiskFull);
    }
  }
  EXPECT_EQ(dir.read("small/log"), old);
  EXPECT_EQ(names_in(dir / "small"), (std::set<std::string>{"filler", "log"}));
}

TEST_F(PosixFileOperationsTest, RemoveFindsTheNameWithoutRegardToCase) {
  dir.write("hoplog.WAI", "entry");
  files.remove(dir / "HOPLOG.wai");
  EXPECT_FALSE(dir.exists("hoplog.WAI"));
  try {
    files.remove(dir / "hoplog.wai");
    FAIL();
  } catch (const IoError& error) {
    EXPECT_EQ(error.failure(), IoFailure::FileNotFound);
  }
}

}  // namespace
}  // namespace hopgate
