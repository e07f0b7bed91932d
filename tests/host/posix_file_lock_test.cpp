// The lock beside a file, taken by real processes on real files.
#include "host/posix/posix_file_lock.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "host/io_failure.h"
#include "host/posix/posix_file_system.h"
#include "tests/support/child_process.h"
#include "tests/support/other_user.h"
#include "tests/support/temp_dir.h"

namespace hopgate {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Another process that takes the lock for `dos_name` (in the current directory) and holds it
// until it is ended, or with `hold_for` given, lets go after that long and tells when.
class Holder {
 public:
  explicit Holder(const std::string& dos_name, milliseconds hold_for = milliseconds(-1)) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = testing::fork_for_test();
    if (pid_ == 0) {
      ::close(ready[0]);
      PosixFileLocks locks;
      auto lock = locks.lock_beside(dos_name, "hoplog.lck", milliseconds(5000));
      const char got = lock ? 'y' : 'n';
      if (::write(ready[1], &got, 1) != 1) ::_exit(1);
      if (hold_for < milliseconds(0)) {
        for (;;) ::pause();
      }
      std::this_thread::sleep_for(hold_for);
      // The time just before the lock goes: steady_clock is the system's monotonic clock, the
      // same in every process.
      const Clock::rep letting_go = Clock::now().time_since_epoch().count();
      lock.reset();
      if (::write(ready[1], &letting_go, sizeof letting_go) != sizeof letting_go) ::_exit(1);
      ::_exit(0);
    }
    ::close(ready[1]);
    char got = 0;
    held_ = ::read(ready[0], &got, 1) == 1 && got == 'y';
    report_ = ready[0];
  }
  ~Holder() {
    end(SIGKILL);
    ::close(report_);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  bool held() const { return held_; }
  // When the holder began to let go of the lock.
  Clock::time_point let_go() const {
    Clock::rep letting_go = 0;
    if (::read(report_, &letting_go, sizeof letting_go) != sizeof letting_go) {
      throw std::runtime_error("the holder did not say when it let go");
    }
    return Clock::time_point(Clock::duration(letting_go));
  }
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
  int report_ = -1;
};

class PosixFileLockTest : public ::testing::Test {
 protected:
  // How long taking the lock for `dos_name` took here, and whether it was had.
  std::pair<milliseconds, bool> take(const std::string& dos_name, milliseconds wait) {
    const auto start = Clock::now();
    auto lock = locks.lock_beside(dos_name, "hoplog.lck", wait);
    return {std::chrono::duration_cast<milliseconds>(Clock::now() - start), lock != nullptr};
  }

  // Taking the lock beside door.log here must be refused as no lock file to use.
  void expect_refused() {
    try {
      locks.lock_beside("door.log", "hoplog.lck", milliseconds(0));
      ADD_FAILURE() << "taken";
    } catch (const IoError& error) {
      EXPECT_EQ(error.failure(), IoFailure::PathFileAccessError);
      EXPECT_EQ(error.subject(), "hoplog.lck");
    }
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

TEST_F(PosixFileLockTest, WaiterTakesTheLockTheMomentAnotherProcessLetsGo) {
  // The holder lets go well after the waiter began, at a moment no pause of a poller would
  // meet; the kernel hands the lock on at once.
  std::vector<double> late_ms;
  for (int round = 0; round < 5; ++round) {
    Holder holder("door.log", milliseconds(150 + 17 * round));
    ASSERT_TRUE(holder.held());
    auto lock = locks.lock_beside("door.log", "hoplog.lck", milliseconds(5000));
    const auto taken = Clock::now();
    ASSERT_NE(lock, nullptr);
    late_ms.push_back(std::chrono::duration<double, std::milli>(taken - holder.let_go()).count());
  }
  std::sort(late_ms.begin(), late_ms.end());
  EXPECT_LT(late_ms[late_ms.size() / 2], 3.0) << "median of " << late_ms.size() << " rounds";
  EXPECT_LT(late_ms.back(), 50.0);
}

TEST_F(PosixFileLockTest, WaitsOfSeveralThreadsAreEachCutAtTheirBoundAndLeaveNoSignalBehind) {
  Holder holder("door.log");
  ASSERT_TRUE(holder.held());
  const int wake = SIGRTMIN + 2;
  struct sigaction before {};
  ASSERT_EQ(::sigaction(wake, nullptr, &before), 0);
  sigset_t mask_before;
  ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &mask_before), 0);
  // Bounds apart, so that the threads' waits begin and end at other moments: a handler put
  // back by one while another waits would end the process with the next timer's signal.
  std::vector<std::pair<milliseconds, bool>> results(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([&, i] {
      PosixFileLocks own;
      const milliseconds bound(100 + 60 * static_cast<int>(i));
      const auto start = Clock::now();
      const bool had = own.lock_beside("door.log", "hoplog.lck", bound) != nullptr;
      results[i] = {std::chrono::duration_cast<milliseconds>(Clock::now() - start - bound), had};
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < results.size(); ++i) {
    EXPECT_FALSE(results[i].second) << i;
    EXPECT_GE(results[i].first, milliseconds(0)) << i;
    EXPECT_LT(results[i].first, milliseconds(500)) << i;
  }
  struct sigaction after {};
  ASSERT_EQ(::sigaction(wake, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  sigset_t mask_after;
  ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &mask_after), 0);
  EXPECT_EQ(sigismember(&mask_after, wake), sigismember(&mask_before, wake));
  sigset_t pending;
  ASSERT_EQ(::sigpending(&pending), 0);
  EXPECT_EQ(sigismember(&pending, wake), 0);
}

// A program may be started with any signal blocked, the one that cuts the wait too: the wait
// still ends at its bound, and the signal is blocked again after it.
TEST_F(PosixFileLockTest, WaitIsCutAtItsBoundThoughTheWakeSignalCameBlocked) {
  Holder holder("door.log");
  ASSERT_TRUE(holder.held());
  sigset_t wake;
  sigemptyset(&wake);
  sigaddset(&wake, SIGRTMIN + 2);
  sigset_t before;
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &wake, &before), 0);
  const auto [took, had] = take("door.log", milliseconds(200));
  sigset_t after;
  ::pthread_sigmask(SIG_SETMASK, &before, &after);
  EXPECT_FALSE(had);
  EXPECT_GE(took, milliseconds(200));
  EXPECT_LT(took, milliseconds(1500));
  EXPECT_EQ(sigismember(&after, SIGRTMIN + 2), 1);
}

// The bound can pass after the wait's timer is set and before the wait in the kernel begins:
// the timer's signal is then taken as the wait starts, and the wait would go on until the
// holder let go. The timer sends it again every few milliseconds, so the wait still ends
// soon after its bound.
TEST_F(PosixFileLockTest, BoundThatPassesJustBeforeTheWaitBeginsStillEndsIt) {
  // Without the signal sent again the wait would end only with the holder, after 3 s.
  Holder holder("door.log", milliseconds(3000));
  ASSERT_TRUE(holder.held());
  int waits = 0;
  PosixFileLocks late_locks({}, [&] {
    if (waits++ == 0) std::this_thread::sleep_for(milliseconds(150));
  });
  const auto start = Clock::now();
  const auto lock = late_locks.lock_beside("door.log", "hoplog.lck", milliseconds(20));
  const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
  EXPECT_EQ(lock, nullptr);
  EXPECT_GE(waits, 1);
  EXPECT_GE(took, milliseconds(150));
  EXPECT_LT(took, milliseconds(650));
}

// The timer sends its signal again every few milliseconds after the bound: one that comes
// after the wait in the kernel ended, cut at its bound or with the lock had, is taken before
// the mask and the handler are put back, so that it neither stays pending nor ends the
// program (the wake signal's default action). Some kernels drop a deleted timer's pending
// signal, others keep it: one sent to the thread then, as such a kernel would leave it, is
// taken too. Run in a child, which such a signal would end.
TEST_F(PosixFileLockTest, TimerSignalArrivingJustAfterTheWaitEndedLeavesNothingPending) {
  struct Case {
    const char* name;
    milliseconds hold;  // negative: for good
    milliseconds bound;
    bool had;
  };
  for (const Case& c : {Case{"cut at its bound", milliseconds(-1), milliseconds(50), false},
                        Case{"lock had", milliseconds(50), milliseconds(1000), true}}) {
    SCOPED_TRACE(c.name);
    Holder holder("door.log", c.hold);
    ASSERT_TRUE(holder.held());
    const pid_t pid = testing::fork_for_test();
    if (pid == 0) {
      // After the wait, with the signal blocked again, the bound passes and the timer fires.
      PosixFileLocks late({}, {}, [&] {
        std::this_thread::sleep_for(c.bound + milliseconds(30));
        ::pthread_kill(::pthread_self(), SIGRTMIN + 2);
      });
      const bool had = late.lock_beside("door.log", "hoplog.lck", c.bound) != nullptr;
      sigset_t pending;
      ::sigpending(&pending);
      std::this_thread::sleep_for(milliseconds(20));
      ::_exit(had != c.had ? 2 : sigismember(&pending, SIGRTMIN + 2) == 1 ? 3 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << "2: lock, 3: pending";
    }
  }
}

extern "C" void on_test_signal(int /*signal*/) {}

// Another signal that the program handles (installed without SA_RESTART, so that it cuts a
// wait in the kernel) comes while the run waits: the wait goes on, and the lock is had the
// moment its holder lets go, within the bound.
TEST_F(PosixFileLockTest, WaitInterruptedByAnotherHandledSignalGoesOnAndGetsTheLock) {
  struct sigaction action {};
  action.sa_handler = on_test_signal;
  sigemptyset(&action.sa_mask);
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &before), 0);
  Holder holder("door.log", milliseconds(400));
  ASSERT_TRUE(holder.held());
  std::atomic<int> waits{0};
  PosixFileLocks counting({}, [&] { ++waits; });
  const pthread_t waiter = ::pthread_self();
  std::atomic<bool> done{false};
  std::thread interrupter([&] {
    for (int i = 0; i < 6 && !done; ++i) {
      std::this_thread::sleep_for(milliseconds(50));
      ::pthread_kill(waiter, SIGUSR1);
    }
  });
  const auto start = Clock::now();
  const bool had = counting.lock_beside("door.log", "hoplog.lck", milliseconds(5000)) != nullptr;
  const auto took = Clock::now() - start;
  done = true;
  interrupter.join();
  ::sigaction(SIGUSR1, &before, nullptr);
  EXPECT_TRUE(had);
  EXPECT_GE(waits, 2) << "the signal did not cut the wait";
  EXPECT_GE(took, milliseconds(300));
  EXPECT_LT(took, milliseconds(3000));
}

TEST_F(PosixFileLockTest, LockHeldByThisProcessIsWaitedForAsAnotherProcesssIs) {
  auto first = locks.lock_beside("door.log", "hoplog.lck", milliseconds(0));
  ASSERT_NE(first, nullptr);
  const auto [took, had] = take("door.log", milliseconds(100));
  EXPECT_FALSE(had);
  EXPECT_GE(took, milliseconds(100));
  first.reset();
  EXPECT_TRUE(take("door.log", milliseconds(0)).second);
}

// Whether another process could take the lock for `dos_name` at once.
bool free_for_another_process(const std::string& dos_name) {
  const pid_t pid = testing::fork_for_test();
  if (pid == 0) {
    PosixFileLocks locks;
    ::_exit(locks.lock_beside(dos_name, "hoplog.lck", milliseconds(0)) != nullptr ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A lock file that another removed or replaced while this run waited for its lock is no lock
// the next run meets: the waiter takes the one of the file now under that name.
TEST_F(PosixFileLockTest, LockFileReplacedOrRemovedWhileWaitingIsTakenAnewUnderItsName) {
  for (const bool replaced : {true, false}) {
    SCOPED_TRACE(replaced ? "replaced" : "removed");
    Holder holder("door.log");
    ASSERT_TRUE(holder.held());
    std::unique_ptr<HeldLock> lock;
    std::thread waiter(
        [&] { lock = locks.lock_beside("door.log", "hoplog.lck", milliseconds(5000)); });
    std::this_thread::sleep_for(milliseconds(100));
    if (replaced) {
      dir.write("new.lck", "");
      fs::rename(dir / "new.lck", dir / "hoplog.lck");
    } else {
      fs::remove(dir / "hoplog.lck");
    }
    holder.end(SIGKILL);
    waiter.join();
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(fs::is_regular_file(dir / "hoplog.lck"));
    EXPECT_FALSE(free_for_another_process("door.log"));
    lock.reset();
    EXPECT_TRUE(free_for_another_process("door.log"));
  }
}

// A log that is a link to a file named as the lock file, in another directory: the lock would
// be the log itself, and is refused without a byte of the log touched.
TEST_F(PosixFileLockTest, LockFileThatIsTheLogItselfIsRefused) {
  dir.make_dir("other");
  dir.write("other/hoplog.lck", "the log's entries");
  fs::create_symlink(dir / "other/hoplog.lck", dir / "door.log");
  expect_refused();
  EXPECT_EQ(dir.read("other/hoplog.lck"), "the log's entries");
  EXPECT_FALSE(fs::exists(dir / "hoplog.lck"));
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
    expect_refused();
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
    mode_t narrowed;      // the lock file after a run: one too widely readable is made anew
  };
  for (const Case& c :
       {Case{0644, 0600, 0644, 0600}, Case{0640, 0600, 0640, 0600}, Case{0600, 0600, 0600, 0600},
        Case{0664, 0660, 0664, 0660}, Case{0666, 0666, 0666, 0666}, Case{0620, 0660, 0624, 0660},
        Case{0444, 0600, 0444, 0600}}) {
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

// Another process that holds a lock of `type` on the file `path`, opened for reading only
// for a read lock, set with `command` (the process's record locks, or the open file's), for
// `hold` (negative: until it is ended).
class RawLockHolder {
 public:
  RawLockHolder(const std::string& path, int command, short type, milliseconds hold) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = testing::fork_for_test();
    if (pid_ == 0) {
      ::close(ready[0]);
      const int fd = ::open(path.c_str(), (type == F_RDLCK ? O_RDONLY : O_RDWR) | O_CLOEXEC);
      struct flock whole {};
      whole.l_type = type;
      whole.l_whence = SEEK_SET;
      const char got = fd >= 0 && ::fcntl(fd, command, &whole) == 0 ? 'y' : 'n';
      if (::write(ready[1], &got, 1) != 1) ::_exit(1);
      if (hold < milliseconds(0)) {
        for (;;) ::pause();
      }
      std::this_thread::sleep_for(hold);
      ::_exit(0);
    }
    ::close(ready[1]);
    char got = 0;
    held_ = ::read(ready[0], &got, 1) == 1 && got == 'y';
    ::close(ready[0]);
  }
  ~RawLockHolder() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  RawLockHolder(const RawLockHolder&) = delete;
  RawLockHolder& operator=(const RawLockHolder&) = delete;
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

// A lock file that an earlier version left readable for everyone is put aside by a new one
// under the lock: a reader that opened the old one and holds a read lock on it, of either
// kind, holds up no run; a run that holds the old one's write lock is still waited for.
TEST_F(PosixFileLockTest, OldReadableLockFileIsMadeAnewUnderTheLock) {
  struct Case {
    const char* name;
    int command;
    short type;
    milliseconds hold;  // negative: for good
  };
  for (const Case& c : {Case{"reader, process lock", F_SETLK, F_RDLCK, milliseconds(-1)},
                        Case{"reader, open file lock", F_OFD_SETLK, F_RDLCK, milliseconds(-1)},
                        Case{"writer", F_OFD_SETLK, F_WRLCK, milliseconds(300)}}) {
    SCOPED_TRACE(c.name);
    dir.write("door.log", "old");
    ASSERT_EQ(::chmod((dir / "door.log").c_str(), 0600), 0);
    dir.write("hoplog.lck", "");
    ASSERT_EQ(::chmod((dir / "hoplog.lck").c_str(), 0644), 0);
    struct stat old {};
    ASSERT_EQ(::stat((dir / "hoplog.lck").c_str(), &old), 0);
    RawLockHolder holder(dir / "hoplog.lck", c.command, c.type, c.hold);
    ASSERT_TRUE(holder.held());
    const auto [took, had] = take("door.log", milliseconds(5000));
    EXPECT_TRUE(had);
    if (c.type == F_RDLCK) {
      EXPECT_LT(took, milliseconds(1000));
    } else {
      EXPECT_GE(took, milliseconds(250)) << "the writer of the old lock file was not waited for";
    }
    struct stat now {};
    ASSERT_EQ(::stat((dir / "hoplog.lck").c_str(), &now), 0);
    EXPECT_NE(now.st_ino, old.st_ino);
    EXPECT_EQ(now.st_mode & 07777, 0600U);
    auto lock = locks.lock_beside("door.log", "hoplog.lck", milliseconds(0));
    ASSERT_NE(lock, nullptr);
    EXPECT_FALSE(free_for_another_process("door.log"));
  }
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".hoplog")) << entry.path();
  }
}

// A run cut off while it put a new lock file in place of an old one leaves the new one under
// its temporary name: the next run that has the lock removes it, but not one that a run at
// work holds, nor a file of another name.
TEST_F(PosixFileLockTest, NewLockFileOfARunCutOffIsRemovedByTheNextHolder) {
  dir.write("door.log", "old");
  for (const char* name : {".hoplog.lck-0badf00d", ".hoplog.lck-12345678", ".hoplog.lck-x"}) {
    dir.write(name, "");
  }
  RawLockHolder at_work(dir / ".hoplog.lck-12345678", F_OFD_SETLK, F_WRLCK, milliseconds(-1));
  ASSERT_TRUE(at_work.held());
  ASSERT_NE(locks.lock_beside("door.log", "hoplog.lck", milliseconds(0)), nullptr);
  EXPECT_FALSE(fs::exists(dir / ".hoplog.lck-0badf00d"));
  EXPECT_TRUE(fs::exists(dir / ".hoplog.lck-12345678"));
  EXPECT_TRUE(fs::exists(dir / ".hoplog.lck-x"));
}

// Run as the owner of the log and of an old 0644 lock file, not as root: the lock file is
// made anew where the run may write the directory, else narrowed in place, so that no reader
// opens it from then on.
TEST_F(PosixFileLockTest, OwnerWhoIsNotRootNarrowsAnOldReadableLockFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can run a process as another user";
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user nobody here";
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string closed = testing::unreachable_for(
      testing::OtherUser{"nobody", nobody->pw_uid, nobody->pw_gid}, dir.path(), X_OK);
  if (!closed.empty()) GTEST_SKIP() << closed;
  for (const bool directory_writable : {true, false}) {
    SCOPED_TRACE(directory_writable ? "made anew" : "narrowed in place");
    fs::remove_all(dir / "home");
    dir.make_dir("home");
    dir.write("home/door.log", "old");
    dir.write("home/hoplog.lck", "");
    for (const char* name : {"home/door.log", "home/hoplog.lck"}) {
      ASSERT_EQ(::chown((dir / name).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
      ASSERT_EQ(::chmod((dir / name).c_str(), 0644), 0);
    }
    if (directory_writable) {
      ASSERT_EQ(::chown((dir / "home").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    struct stat old {};
    ASSERT_EQ(::stat((dir / "home/hoplog.lck").c_str(), &old), 0);
    const pid_t pid = testing::fork_for_test();
    if (pid == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
          ::setuid(nobody->pw_uid) != 0) {
        ::_exit(2);
      }
      PosixFileLocks own;
      ::_exit(own.lock_beside("home/door.log", "hoplog.lck", milliseconds(0)) != nullptr ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    struct stat now {};
    ASSERT_EQ(::stat((dir / "home/hoplog.lck").c_str(), &now), 0);
    EXPECT_EQ(now.st_mode & 07777, 0600U);
    EXPECT_EQ(now.st_uid, nobody->pw_uid);
    EXPECT_EQ(now.st_ino != old.st_ino, directory_writable);
  }
}

// The lock goes into the directory that the log's pin holds, with its mode from the pinned
// log, whatever the log's name leads to by then; a lock file that is there under the name's
// new directory is not touched.
TEST_F(PosixFileLockTest, LockIsMadeInTheDirectoryThePinHolds) {
  PosixFileSystem files;
  dir.make_dir("logs");
  dir.write("logs/door.log", "old");
  ASSERT_EQ(::chmod((dir / "logs/door.log").c_str(), 0660), 0);
  auto pinned = files.pin("logs/door.log");
  fs::rename(dir / "logs", dir / "logs.old");
  dir.make_dir("logs");
  ASSERT_EQ(::chmod((dir / "logs").c_str(), 01777), 0);
  dir.write("logs/hoplog.lck", "");
  ASSERT_EQ(::chmod((dir / "logs/hoplog.lck").c_str(), 0644), 0);
  struct stat unrelated {};
  ASSERT_EQ(::stat((dir / "logs/hoplog.lck").c_str(), &unrelated), 0);
  auto lock = locks.lock_in("logs/door.log", *pinned, "hoplog.lck", milliseconds(0));
  ASSERT_NE(lock, nullptr);
  struct stat made {};
  ASSERT_EQ(::stat((dir / "logs.old/hoplog.lck").c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 07777, 0660U);
  struct stat after {};
  ASSERT_EQ(::stat((dir / "logs/hoplog.lck").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, unrelated.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0644U);

  dir.make_dir("sub");
  try {
    locks.lock_in("sub", *files.pin("sub"), "hoplog.lck", milliseconds(0));
    ADD_FAILURE() << "locked beside a directory";
  } catch (const IoError& error) {
    EXPECT_EQ(error.failure(), IoFailure::PathFileAccessError);
    EXPECT_EQ(error.subject(), "hoplog.lck");
  }
  EXPECT_FALSE(fs::exists(dir / "hoplog.lck"));
}

TEST_F(PosixFileLockTest, MissingDirectoryIsPathNotFound) {
  try {
    locks.lock_beside("NOSUCH\\door.log", "hoplog.lck", milliseconds(0));
    ADD_FAILURE() << "taken";
  } catch (const IoError& error) {
    EXPECT_EQ(error.failure(), IoFailure::PathNotFound);
  }
}

// Another removes the log's directory and makes it again, over and over, while locks are
// taken: a lock that cannot be had since the directory is gone at that moment is Path not
// found, as for a directory that was never there, at whichever step of the lock it went.
TEST_F(PosixFileLockTest, DirectoryRemovedWhileTheLockIsTakenIsPathNotFound) {
  std::atomic<bool> done{false};
  std::thread remover([&] {
    while (!done) {
      std::error_code ignored;
      fs::create_directory(dir / "logs", ignored);
      fs::remove(dir / "logs/hoplog.lck", ignored);
      fs::remove(dir / "logs", ignored);
    }
  });
  std::map<IoFailure, int> failures;
  int taken = 0;
  for (int i = 0; i < 20000; ++i) {
    try {
      if (locks.lock_beside("logs\\door.log", "hoplog.lck", milliseconds(0)) != nullptr) ++taken;
    } catch (const IoError& error) {
      ++failures[error.failure()];
    }
  }
  done = true;
  remover.join();
  EXPECT_GT(taken, 0);
  for (const auto& [failure, count] : failures) {
    EXPECT_EQ(failure, IoFailure::PathNotFound)
        << count << " times " << IoError(failure, "").what();
  }
}

}  // namespace
}  // namespace hopgate
