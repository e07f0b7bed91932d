// The lock beside a file, taken by real processes on real files.
#include "host/posix/posix_file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "common/io_failure.h"
#include "tests/support/temp_dir.h"

namespace hopgate {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Another process that takes the lock for `dos_name` (in the current directory) and holds it
// until it is ended.
class Holder {
 public:
  explicit Holder(const std::string& dos_name) {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      PosixFileLocks locks;
      auto lock = locks.lock_beside(dos_name, "hoplog.lck", milliseconds(5000));
      const char got = lock ? 'y' : 'n';
      if (::write(ready[1], &got, 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char got = 0;
    held_ = ::read(ready[0], &got, 1) == 1 && got == 'y';
    ::close(ready[0]);
  }
  ~Holder() { end(SIGKILL); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  bool held() const { return held_; }
  void end(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

class PosixFileLockTest : public ::testing::Test {
 protected:
  // How long taking the lock for `dos_name` took here, and whether it was had.
  std::pair<milliseconds, bool> take(const std::string& dos_name, milliseconds wait) {
    const auto start = Clock::now();
    auto lock = locks.lock_beside(dos_name, "hoplog.lck", wait);
    return {std::chrono::duration_cast<milliseconds>(Clock::now() - start), lock != nullptr};
  }

  testing::TempDir dir;
  testing::CurrentDirectory here{dir.path()};
  PosixFileLocks locks;
};

TEST_F(PosixFileLockTest, AnotherHolderIsWaitedForUpToTheBoundAndNotAfterItEnds) {
  dir.make_dir("logs");
  dir.make_dir("other");
  dir.write("logs/door.log", "old");
  fs::create_symlink(dir / "logs/door.log", dir / "other/link.log");
  Holder holder("LOGS\\DOOR.LOG");
  ASSERT_TRUE(holder.held());
  // Every spelling that leads to the file meets the same lock: the case, a full path, a link
  // from another directory, and a name not made yet beside it.
  for (const std::string& name : {std::string("logs/door.log"), dir.path() + "/LOGS/Door.Log",
                                  std::string("other\\link.log"), std::string("logs\\new.log")}) {
    const auto [took, had] = take(name, milliseconds(300));
    EXPECT_FALSE(had) << name;
    EXPECT_GE(took, milliseconds(300)) << name;
    EXPECT_LT(took, milliseconds(1500)) << name;
  }
  // A file in another directory has a lock of its own.
  EXPECT_TRUE(take("other\\own.log", milliseconds(0)).second);
  // A holder that is killed leaves no lock behind.
  holder.end(SIGKILL);
  const auto [took, had] = take("logs/door.log", milliseconds(5000));
  EXPECT_TRUE(had);
  EXPECT_LT(took, milliseconds(100));
  // The link's own directory got a lock file only for the file that is there.
  EXPECT_TRUE(fs::is_regular_file(dir / "logs/hoplog.lck"));
  EXPECT_TRUE(fs::is_regular_file(dir / "other/hoplog.lck"));
}

TEST_F(PosixFileLockTest, ReleasedWhenTheHeldLockGoes) {
  {
    auto lock = locks.lock_beside("door.log", "hoplog.lck", milliseconds(0));
    ASSERT_NE(lock, nullptr);
  }
  Holder holder("door.log");
  EXPECT_TRUE(holder.held());
}

TEST_F(PosixFileLockTest, LockFileThatIsNotARegularFileIsNeverOpened) {
  dir.write("outside", "keep me");
  struct Case {
    const char* name;
    std::function<void()> plant;
  };
  for (const Case& c : {
           Case{"link to a file", [&] { fs::create_symlink(dir / "outside", dir / "hoplog.lck"); }},
           Case{"dangling link", [&] { fs::create_symlink(dir / "nowhere", dir / "hoplog.lck"); }},
           Case{"FIFO", [&] { ASSERT_EQ(::mkfifo((dir / "hoplog.lck").c_str(), 0600), 0); }},
           Case{"directory", [&] { fs::create_directory(dir / "hoplog.lck"); }},
       }) {
    SCOPED_TRACE(c.name);
    c.plant();
    try {
      locks.lock_beside("door.log", "hoplog.lck", milliseconds(0));
      ADD_FAILURE() << "taken";
    } catch (const IoError& error) {
      EXPECT_EQ(error.failure(), IoFailure::PathFileAccessError);
      EXPECT_EQ(error.subject(), "hoplog.lck");
    }
    EXPECT_EQ(dir.read("outside"), "keep me");
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    fs::remove(dir / "hoplog.lck");
  }
}

// Whoever may open the lock file may hold it: it is readable only by those whom the file it
// guards lets write, whether it is made now or was made wider by an earlier version.
TEST_F(PosixFileLockTest, LockFileIsReadableOnlyWhereTheGuardedFileIsWritable) {
  struct Case {
    mode_t guarded;       // the log's mode
    mode_t lock;          // the new lock file's
    mode_t earlier_lock;  // a lock file made before
    mode_t narrowed;      // that one after a run
  };
  for (const Case& c :
       {Case{0644, 0600, 0644, 0600}, Case{0640, 0600, 0640, 0600}, Case{0600, 0600, 0600, 0600},
        Case{0664, 0660, 0664, 0660}, Case{0666, 0666, 0666, 0666}, Case{0620, 0660, 0624, 0620},
        Case{0444, 0600, 0444, 0400}}) {
    SCOPED_TRACE(std::to_string(c.guarded));
    dir.write("door.log", "old");
    ASSERT_EQ(::chmod((dir / "door.log").c_str(), c.guarded), 0);
    fs::remove(dir / "hoplog.lck");
    struct stat st {};
    ASSERT_NE(locks.lock_beside("door.log", "hoplog.lck", milliseconds(0)), nullptr);
    ASSERT_EQ(::stat((dir / "hoplog.lck").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.lock);
    EXPECT_EQ(st.st_size, 0);
    ASSERT_EQ(::chmod((dir / "hoplog.lck").c_str(), c.earlier_lock), 0);
    ASSERT_NE(locks.lock_beside("door.log", "hoplog.lck", milliseconds(0)), nullptr);
    ASSERT_EQ(::stat((dir / "hoplog.lck").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.narrowed);
  }
  // Beside a log not made yet, as a new file is made, less what nobody may write.
  fs::remove(dir / "hoplog.lck");
  const mode_t mask = ::umask(002);
  ASSERT_NE(locks.lock_beside("new.log", "hoplog.lck", milliseconds(0)), nullptr);
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "hoplog.lck").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660U);
}

TEST_F(PosixFileLockTest, MissingDirectoryIsPathNotFound) {
  try {
    locks.lock_beside("NOSUCH\\door.log", "hoplog.lck", milliseconds(0));
    ADD_FAILURE() << "taken";
  } catch (const IoError& error) {
    EXPECT_EQ(error.failure(), IoFailure::PathNotFound);
  }
}

}  // namespace
}  // namespace hopgate
