// The usage log's lock on DOS, in DOSBox. DOSBox keeps no DOS file locks (int 21h 5Ch is
// refused as an invalid function, as on DOS without SHARE), so a held or contended lock is
// given by a stand-in for the one lock call; the waiting, the bound and the lock file are
// the host's own.
#include "host/dos/dos_file_lock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "host/dos/dos_calls.h"
#include "host/dos/dos_clock.h"
#include "host/io_failure.h"
#include "host/setup_probe.h"

namespace hopgate {
namespace {

namespace fs = std::filesystem;

class DosFileLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ignored;
    fs::remove_all("LOCKS", ignored);
    fs::create_directories("LOCKS/LOGS");
  }
};

TEST_F(DosFileLockTest, WithoutShareTheLockIsHadAndTheLockFileMadeBesideTheLog) {
  DosFileLocks locks;
  auto held =
      locks.lock_beside("LOCKS\\LOGS\\HOPGAT.LOG", "hoplog.lck", std::chrono::milliseconds(30000));
  ASSERT_NE(held, nullptr);
  EXPECT_TRUE(fs::exists("LOCKS/LOGS/HOPLOG.LCK"));
  EXPECT_EQ(fs::file_size("LOCKS/LOGS/HOPLOG.LCK"), 0U);
  EXPECT_FALSE(fs::exists("HOPLOG.LCK"));
  // The lock file is never replaced: a second taker opens the same one.
  held.reset();
  EXPECT_NE(
      locks.lock_beside("LOCKS\\LOGS\\HOPGAT.LOG", "hoplog.lck", std::chrono::milliseconds(0)),
      nullptr);
}

TEST_F(DosFileLockTest, TheCheckTellsThatThisSystemKeepsNoLocks) {
  // DOSBox, like DOS without SHARE, on a local drive: the lock tried on an existing log is
  // refused as an invalid function; for a log not made yet SHARE and the drive are asked.
  auto probe = make_host_setup_probe(HostMap{});
  EXPECT_FALSE(probe->locks_keep_nodes_apart("LOCKS\\LOGS\\HOPGAT.LOG"));
  std::FILE* log = std::fopen("LOCKS/LOGS/HOPGAT.LOG", "wb");
  ASSERT_NE(log, nullptr);
  std::fclose(log);
  EXPECT_FALSE(probe->locks_keep_nodes_apart("LOCKS\\LOGS\\HOPGAT.LOG"));
  // Nothing is said for a name that is none: the log's own check tells of that.
  EXPECT_TRUE(probe->locks_keep_nodes_apart("LOCKS\\*.LOG"));
}

TEST_F(DosFileLockTest, AHeldLockIsAskedForAgainEveryTickUntilTheBound) {
  int tries = 0;
  DosFileLocks locks([&](int) {
    ++tries;
    return dos::kLockViolation;
  });
  const std::uint32_t start = dos::bios_ticks();
  EXPECT_EQ(
      locks.lock_beside("LOCKS\\LOGS\\HOPGAT.LOG", "hoplog.lck", std::chrono::milliseconds(300)),
      nullptr);
  const std::uint32_t waited = ticks_since(start, dos::bios_ticks());
  // Never given up before the bound; one try a tick, not a spin.
  EXPECT_GE(waited, ticks_for(std::chrono::milliseconds(300)));
  EXPECT_GE(tries, 2);
  EXPECT_LE(static_cast<std::uint32_t>(tries), waited + 1);
}

TEST_F(DosFileLockTest, ALockLetGoMeanwhileIsTaken) {
  int tries = 0;
  DosFileLocks locks([&](int) { return ++tries < 3 ? dos::kSharingViolation : 0U; });
  EXPECT_NE(
      locks.lock_beside("LOCKS\\LOGS\\HOPGAT.LOG", "hoplog.lck", std::chrono::milliseconds(30000)),
      nullptr);
  EXPECT_EQ(tries, 3);
}

TEST_F(DosFileLockTest, AnotherRefusalIsAFailureNamingTheLockFile) {
  DosFileLocks locks([](int) { return dos::kAccessDenied; });
  try {
    locks.lock_beside("LOCKS\\LOGS\\HOPGAT.LOG", "hoplog.lck", std::chrono::milliseconds(30000));
    FAIL() << "no failure";
  } catch (const IoError& e) {
    EXPECT_EQ(e.failure(), IoFailure::PermissionDenied);
    EXPECT_EQ(e.subject().substr(1), ":\\LOCKS\\LOGS\\hoplog.lck");
  }
}

TEST_F(DosFileLockTest, ALockFileThatIsADirectoryOrAMissingDirectoryIsRefused) {
  fs::create_directory("LOCKS/LOGS/HOPLOG.LCK");
  DosFileLocks locks;
  try {
    locks.lock_beside("LOCKS\\LOGS\\HOPGAT.LOG", "hoplog.lck", std::chrono::milliseconds(0));
    FAIL() << "no failure";
  } catch (const IoError& e) {
    EXPECT_EQ(e.failure(), IoFailure::PathFileAccessError);
  }
  try {
    locks.lock_beside("LOCKS\\NONE\\HOPGAT.LOG", "hoplog.lck", std::chrono::milliseconds(0));
    FAIL() << "no failure";
  } catch (const IoError& e) {
    EXPECT_EQ(e.failure(), IoFailure::PathNotFound);
  }
}

}  // namespace
}  // namespace hopgate
