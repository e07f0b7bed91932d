#include "host/posix/posix_file_lock.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "host/file_operations.h"
#include "host/io_failure.h"
#include "host/posix/dos_path.h"
#include "host/posix/posix_error.h"
#include "host/posix/posix_pinned_place.h"
#include "host/posix/unheld_files.h"

namespace hopgate {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

class PosixHeldLock : public HeldLock {
 public:
  explicit PosixHeldLock(int fd) : fd_(fd) {}
  // Closing the only descriptor of the lock file drops the record lock.
  ~PosixHeldLock() override { ::close(fd_); }
  PosixHeldLock(const PosixHeldLock&) = delete;
  PosixHeldLock& operator=(const PosixHeldLock&) = delete;

 private:
  int fd_;
};

// The host path of the file that `dos_name` leads to: a link to a file is followed, so that
// the lock sits beside the file that is updated, whichever name leads to it.
std::string target_path(std::string_view dos_name, const HostMap& map) {
  std::string path = resolve_dos_path(dos_name, PathUse::Create, map);
  struct stat link {};
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real != nullptr) {
      path = real;
      std::free(real);  // NOLINT(cppcoreguidelines-no-malloc): realpath gives malloc'd memory
    }
  }
  return path;
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Anyone who may open the lock file may hold a read lock on it (one opened for reading is
// enough), which keeps every run from its write lock: the lock file gives read permission
// only where it gives write permission, to those who may take the lock in any case.
mode_t readable_only_where_writable(mode_t mode) {
  if ((mode & S_IWGRP) == 0) mode &= ~S_IRGRP;
  if ((mode & S_IWOTH) == 0) mode &= ~S_IROTH;
  return mode;
}

// The mode of a new lock file beside a file of mode `guarded`: read and write for the owner,
// and for the group and others where that file lets them write.
mode_t new_lock_mode(mode_t guarded) {
  mode_t mode = S_IRUSR | S_IWUSR;
  if ((guarded & S_IWGRP) != 0) mode |= S_IRGRP | S_IWGRP;
  if ((guarded & S_IWOTH) != 0) mode |= S_IROTH | S_IWOTH;
  return mode;
}

// Narrows the mode of the lock file open as `fd` where this run may change it (its owner, or
// root). One that cannot be narrowed still locks.
void narrow_lock_file(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;
  const mode_t mode = st.st_mode & 07777;
  const mode_t narrowed = readable_only_where_writable(mode);
  if (narrowed != mode && (::geteuid() == 0 || ::geteuid() == st.st_uid)) {
    ::fchmod(fd, narrowed);  // failing is no failure of the lock
  }
}

// Opens the lock file in `directory`, making it when it is not there. Anything but a regular
// file of that name is refused without being opened.
int open_lock_file(int directory, const std::string& name, const std::string& subject,
                   const struct stat* target) {
  for (int attempt = 0;; ++attempt) {
    struct stat st {};
    if (::fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (!S_ISREG(st.st_mode)) throw IoError(IoFailure::PathFileAccessError, subject);
      int fd = ::openat(directory, name.c_str(),
                        O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
      if (fd >= 0) return fd;
      if (errno != ENOENT || attempt > 10) throw posix_error(errno, ErrnoContext::File, subject);
      continue;  // removed in between: make it anew
    }
    if (errno != ENOENT) throw posix_error(errno, ErrnoContext::File, subject);
    // An empty file, so nothing in it is for anybody to read. Every node that may write the
    // file it guards may take its lock: it is made for the owner of that file, where this run
    // may give it away, with read and write for those whom that file lets write. Owner-only
    // until then, as every file made here.
    int fd = ::openat(directory, name.c_str(),
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                      target != nullptr ? 0600 : 0666);
    if (fd < 0) {
      if (errno == EEXIST && attempt <= 10) continue;
      // Nothing can be made in a directory that was removed after it was opened.
      throw posix_error(errno == ENOENT ? ENOTDIR : errno, ErrnoContext::File, subject);
    }
    if (target != nullptr) {
      if (::geteuid() == 0 && ::fchown(fd, target->st_uid, target->st_gid) != 0) {
        // Another owner is only a courtesy to runs as that user; the lock works all the same.
      }
      ::fchmod(fd, new_lock_mode(target->st_mode));
    } else {
      // Beside a file not made yet, as a new file is made: less what the file mode mask takes.
      narrow_lock_file(fd);
    }
    return fd;
  }
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Open file description locks (Linux 3.15 and later) belong to the open lock file, not to the
// process: two threads, or two objects of one process, then wait for each other as two
// processes do. Both kinds conflict with each other, so runs of either kind share the lock.
// Where the kernel has none, fcntl says EINVAL and the process's record locks serve.
#ifdef F_OFD_SETLKW
constexpr int kTryLock = F_OFD_SETLK;
constexpr int kWaitLock = F_OFD_SETLKW;
#else
constexpr int kTryLock = F_SETLK;
constexpr int kWaitLock = F_SETLKW;
#endif

// Sets the write lock on the whole of `fd` with `command`: 0, or the errno of the failure.
int set_lock(int fd, int command) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (::fcntl(fd, command, &whole) == 0) return 0;
  const int error = errno;
  if (error == EINVAL && command == kTryLock && kTryLock != F_SETLK) return set_lock(fd, F_SETLK);
  if (error == EINVAL && command == kWaitLock && kWaitLock != F_SETLKW) {
    return set_lock(fd, F_SETLKW);
  }
  return error;
}

// The signal that cuts a wait for a lock at its deadline. Its handler does nothing: it is
// there only so that the signal interrupts the wait (installed without SA_RESTART) instead of
// ending the process or being ignored.
int wake_signal() { return SIGRTMIN + 2; }

extern "C" void on_wake_signal(int /*signal*/) {}

// The handler is the process's, while the mask and the timer are the waiting thread's: the
// first wait of several at once installs it, the last puts back what was there before.
std::mutex handler_mutex;
int handler_users = 0;
struct sigaction handler_before {};

// For its life, a wait of this thread for a lock is cut at `deadline`: a timer of the thread's
// own sends it the wake signal then, and again every few milliseconds after, in case the first
// came just before the wait began. The signal is blocked but during the wait itself (there it
// is let through even when the program came with it blocked), so that it never reaches the
// thread elsewhere; one still pending at the end is taken, and the mask and the handler are
// then as they were.
class WaitCut {
 public:
  WaitCut(Clock::duration remaining, const std::string& subject) {
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, wake_signal());
    pthread_sigmask(SIG_BLOCK, &wake, &mask_before_);
    {
      const std::lock_guard<std::mutex> hold(handler_mutex);
      if (handler_users++ == 0) {
        struct sigaction action {};
        action.sa_handler = on_wake_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: the wait must end
        sigaction(wake_signal(), &action, &handler_before);
      }
    }
    struct sigevent event {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = wake_signal();
    event._sigev_un._tid = ::gettid();  // sigev_notify_thread_id, which glibc does not name
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) {
      const int error = errno;
      restore();
      throw posix_error(error, ErrnoContext::File, subject);
    }
    const auto nanoseconds = std::max<std::int64_t>(
        1, std::chrono::duration_cast<std::chrono::nanoseconds>(remaining).count());
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
    when.it_value.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    when.it_interval.tv_nsec = 5000000;
    if (::timer_settime(timer_, 0, &when, nullptr) != 0) {
      const int error = errno;
      ::timer_delete(timer_);
      restore();
      throw posix_error(error, ErrnoContext::File, subject);
    }
  }
  ~WaitCut() {
    ::timer_delete(timer_);
    restore();
  }
  WaitCut(const WaitCut&) = delete;
  WaitCut& operator=(const WaitCut&) = delete;

  // Waits in the kernel for the lock on `fd`: 0 once it is had, else the errno (EINTR when
  // the wait was cut).
  int wait(int fd) const {
    // The mask as it was, but for the wake signal, which the program may have been started
    // with blocked (a mask is inherited through exec).
    sigset_t during = mask_before_;
    sigdelset(&during, wake_signal());
    pthread_sigmask(SIG_SETMASK, &during, nullptr);
    const int error = set_lock(fd, kWaitLock);
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, wake_signal());
    pthread_sigmask(SIG_BLOCK, &wake, nullptr);
    return error;
  }

 private:
  void restore() {
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, wake_signal());
    const timespec now{};
    while (::sigtimedwait(&wake, nullptr, &now) > 0) {
    }
    {
      const std::lock_guard<std::mutex> hold(handler_mutex);
      if (--handler_users == 0) sigaction(wake_signal(), &handler_before, nullptr);
    }
    pthread_sigmask(SIG_SETMASK, &mask_before_, nullptr);
  }

  sigset_t mask_before_{};
  timer_t timer_{};
};

// What runs around each wait in the kernel, for tests; either may be empty.
struct WaitHooks {
  const std::function<void()>& before;
  const std::function<void()>& after;
};

// Takes the lock on `fd`, waiting for another holder at most until `deadline`. Gives whether
// it was had.
bool take_lock(int fd, Clock::time_point deadline, const std::string& subject,
               const WaitHooks& hooks) {
  int error = set_lock(fd, kTryLock);
  if (error == 0) return true;
  if (error != EACCES && error != EAGAIN) throw posix_error(error, ErrnoContext::File, subject);
  if (Clock::now() >= deadline) return false;
  const WaitCut cut(deadline - Clock::now(), subject);
  for (;;) {
    if (hooks.before) hooks.before();
    error = cut.wait(fd);
    if (hooks.after) hooks.after();
    if (error == 0) return true;
    if (error != EINTR) throw posix_error(error, ErrnoContext::File, subject);
    // The timer's signal, or another one that a handler of the program's took.
    if (Clock::now() >= deadline) return false;
  }
}

// The conflicting lock on `fd` that keeps a write lock from it: F_UNLCK when there is none now,
// F_RDLCK or F_WRLCK, or -1 when the kernel cannot tell.
int lock_in_the_way(int fd) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
#ifdef F_OFD_GETLK
  if (::fcntl(fd, F_OFD_GETLK, &whole) == 0) return whole.l_type;
  whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
#endif
  if (::fcntl(fd, F_GETLK, &whole) == 0) return whole.l_type;
  return -1;
}

// Whether the lock file `held` must give way to a new one beside the file `guarded` (nullptr:
// none yet): one that lets others read it where they may not write (an earlier version made
// it so), or that belongs to a user who may not be one of the file's writers (neither root,
// nor that file's owner, nor this run's user). Whoever may open it may hold a read lock on
// it for as long as they like, and narrowing its mode does not take that from a descriptor
// opened before.
bool must_renew(const struct stat& held, const struct stat* guarded) {
  const mode_t mode = held.st_mode & 07777;
  if (readable_only_where_writable(mode) != mode) return true;
  const uid_t owner = held.st_uid;
  return owner != 0 && owner != ::geteuid() && (guarded == nullptr || owner != guarded->st_uid);
}

// Gives the new lock file open as `fd` its owner and mode, as open_lock_file makes one.
void give_lock_mode(int fd, const struct stat* guarded) {
  if (guarded != nullptr) {
    if (::geteuid() == 0 && ::fchown(fd, guarded->st_uid, guarded->st_gid) != 0) {
      // Another owner is only a courtesy to runs as that user; the lock works all the same.
    }
    ::fchmod(fd, new_lock_mode(guarded->st_mode));
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, readable_only_where_writable(0666 & ~mask));
  }
}

std::string random_suffix() {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::uint32_t word = 0;
  if (::getrandom(&word, sizeof word, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof word)) {
    static std::uint32_t counter = 0;
    word = static_cast<std::uint32_t>(::getpid()) * 2654435761U ^ ++counter;
  }
  std::string text(8, '0');
  for (char& c : text) {
    c = kDigits[word & 0xFU];
    word >>= 4U;
  }
  return text;
}

// What renew_lock_file came to.
enum class Renewal { Done, Busy, NotHere, NameChanged };

// Puts a new lock file, made as open_lock_file makes one and locked at once, in the place of
// the one open as `old` (of stat `old_st`), and waits, up to `deadline`, until no run holds
// the old one's write lock: from then on a lock that anyone keeps on the old file locks
// nothing that a run meets. A run that waited for the old file finds, once it has it, that
// its name leads to another file now, and takes that one (see lock_at). Gives Done with the
// new file's descriptor in `renewed`; NotHere when this run may not make or rename files in
// the directory (the old file then serves as it is); Busy when a holder of the old file's
// write lock did not let go by the deadline; NameChanged when the name no longer held the
// old file.
Renewal renew_lock_file(int directory, const std::string& name, int old, const struct stat& old_st,
                        const struct stat* guarded, Clock::time_point deadline,
                        const std::string& subject, const WaitHooks& hooks, int* renewed) {
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = "." + name + "-" + random_suffix();
    fd = ::openat(directory, temp.c_str(),
                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd >= 0) break;
    if (errno == EACCES || errno == EPERM || errno == EROFS) return Renewal::NotHere;
    if (errno != EEXIST || attempt > 10) throw posix_error(errno, ErrnoContext::File, subject);
  }
  Descriptor made(fd);
  bool named = false;
  const auto drop_temporary = [&] {
    if (!named) ::unlinkat(directory, temp.c_str(), 0);
  };
  try {
    give_lock_mode(fd, guarded);
    // Nobody else knows of the new file yet: its lock is had at once.
    if (const int error = set_lock(fd, kTryLock); error != 0) {
      throw posix_error(error, ErrnoContext::File, subject);
    }
    // Waits until the old file's write lock is this run's, or only read locks, which no run
    // takes, keep it. Gives whether that came by the deadline.
    const auto old_is_free = [&] {
      for (;;) {
        if (set_lock(old, kTryLock) == 0) return true;
        if (lock_in_the_way(old) == F_RDLCK) return true;
        if (Clock::now() >= deadline) return false;
        const Clock::time_point slice = std::min(deadline, Clock::now() + milliseconds(20));
        if (take_lock(old, slice, subject, hooks)) return true;
      }
    };
    if (!old_is_free()) {
      drop_temporary();
      return Renewal::Busy;
    }
    struct stat there {};
    if (::fstatat(directory, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
        !same_file(there, old_st)) {
      drop_temporary();
      return Renewal::NameChanged;
    }
    if (::renameat(directory, temp.c_str(), directory, name.c_str()) != 0) {
      const int error = errno;
      drop_temporary();
      if (error == EACCES || error == EPERM || error == EROFS) return Renewal::NotHere;
      throw posix_error(error, ErrnoContext::File, subject);
    }
    named = true;
    // Only a reader was in the way: a run may have had the old file's lock between that look
    // and the rename, and then looked at the name before it changed. It is waited for too.
    if (!old_is_free()) return Renewal::Busy;
  } catch (...) {
    drop_temporary();
    throw;
  }
  *renewed = made.release();
  return Renewal::Done;
}

// Removes the new lock files that runs cut off while they put one in place of an old lock
// file left behind (renew_lock_file's temporaries of `name` in `directory`): those whose lock
// can be had at once, since a run at work holds the lock of its own. One that cannot be
// removed is no failure of the lock.
void remove_abandoned_lock_files(int directory, const std::string& name) {
  const std::string prefix = "." + name + "-";
  remove_unheld_files(
      directory,
      [&](std::string_view found) {
        return found.size() == prefix.size() + 8 && found.starts_with(prefix);
      },
      O_RDWR, [](int fd) { return set_lock(fd, kTryLock) == 0; });
}

// Takes the lock kept in `name` in `directory`, beside the file of stat `guarded` (nullptr:
// none yet), as FileLocks says.
std::unique_ptr<HeldLock> lock_at(int directory, const struct stat* guarded,
                                  const std::string& name, const std::string& subject,
                                  milliseconds wait, const WaitHooks& hooks) {
  const auto deadline = Clock::now() + wait;
  for (;;) {
    Descriptor lock(open_lock_file(directory, name, subject, guarded));
    struct stat held {};
    if (::fstat(lock.get(), &held) != 0) throw posix_error(errno, ErrnoContext::File, subject);
    if (guarded != nullptr && same_file(held, *guarded)) {
      throw IoError(IoFailure::PathFileAccessError, subject);  // the lock is the file itself
    }
    if (must_renew(held, guarded)) {
      int renewed = -1;
      switch (renew_lock_file(directory, name, lock.get(), held, guarded, deadline, subject, hooks,
                              &renewed)) {
        case Renewal::Done:
          remove_abandoned_lock_files(directory, name);
          return std::make_unique<PosixHeldLock>(renewed);
        case Renewal::Busy:
          return nullptr;
        case Renewal::NameChanged:
          continue;
        case Renewal::NotHere:
          // The old file serves; narrowed at least where this run may, so that no reader
          // opens it from now on.
          narrow_lock_file(lock.get());
          break;
      }
    }
    if (!take_lock(lock.get(), deadline, subject, hooks)) return nullptr;
    // A lock file removed or replaced while this run waited locks nothing that the next run
    // would meet: take the one that the name now leads to.
    struct stat now_there {};
    if (::fstatat(directory, name.c_str(), &now_there, AT_SYMLINK_NOFOLLOW) == 0 &&
        same_file(now_there, held)) {
      remove_abandoned_lock_files(directory, name);
      return std::make_unique<PosixHeldLock>(lock.release());
    }
  }
}

// The subject of a lock's failures: the lock file as the setup's name for the guarded file
// places it.
std::string lock_subject(std::string_view dos_name, std::string_view lock_name) {
  return std::string(dos_name.substr(0, dos_name.find_last_of("\\/") + 1)) + std::string(lock_name);
}

}  // namespace

std::unique_ptr<HeldLock> PosixFileLocks::lock_beside(std::string_view dos_name,
                                                      std::string_view lock_name,
                                                      std::chrono::milliseconds wait) {
  const std::string target = target_path(dos_name, map_);
  const std::string subject = lock_subject(dos_name, lock_name);
  Descriptor directory(::open(directory_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() < 0) {
    throw posix_error(errno == ENOENT ? ENOTDIR : errno, ErrnoContext::File, subject);
  }
  struct stat target_st {};
  const std::size_t slash = target.rfind('/');
  const std::string last = slash == std::string::npos ? target : target.substr(slash + 1);
  const bool target_exists =
      ::fstatat(directory.get(), last.c_str(), &target_st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(target_st.st_mode);
  return lock_at(directory.get(), target_exists ? &target_st : nullptr, std::string(lock_name),
                 subject, wait, WaitHooks{before_each_wait_, after_each_wait_});
}

std::unique_ptr<HeldLock> PosixFileLocks::lock_in(std::string_view dos_name,
                                                  const PinnedFile& pinned,
                                                  std::string_view lock_name,
                                                  std::chrono::milliseconds wait) {
  const std::string subject = lock_subject(dos_name, lock_name);
  const PinnedPlace* place = pinned.place();
  if (place == nullptr) throw IoError(IoFailure::PathFileAccessError, subject);
  // The mode comes from the pinned entry as it is now, never through a link put there.
  struct stat guarded {};
  const bool exists =
      ::fstatat(place->directory, place->entry_name.c_str(), &guarded, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(guarded.st_mode);
  return lock_at(place->directory, exists ? &guarded : nullptr, std::string(lock_name), subject,
                 wait, WaitHooks{before_each_wait_, after_each_wait_});
}

}  // namespace hopgate
