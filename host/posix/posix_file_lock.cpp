#include "host/posix/posix_file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include "common/io_failure.h"
#include "host/posix/dos_path.h"
#include "host/posix/posix_error.h"

namespace hopgate {
namespace {

using Clock = std::chrono::steady_clock;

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
std::string target_path(std::string_view dos_name) {
  std::string path = resolve_dos_path(dos_name, PathUse::Create);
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

// A lock file made by an earlier version may give read permission more widely: it is
// narrowed where this run may change its mode (its owner, or root). One that cannot be
// narrowed still locks; the narrowing is only refused to those who could not write it.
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
      if (fd >= 0) {
        narrow_lock_file(fd);
        return fd;
      }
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
      throw posix_error(errno, ErrnoContext::File, subject);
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

}  // namespace

std::unique_ptr<HeldLock> PosixFileLocks::lock_beside(std::string_view dos_name,
                                                      std::string_view lock_name,
                                                      std::chrono::milliseconds wait) {
  const std::string target = target_path(dos_name);
  const std::string subject =
      std::string(dos_name.substr(0, dos_name.find_last_of("\\/") + 1)) + std::string(lock_name);
  const std::string name(lock_name);
  Descriptor directory(::open(directory_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() < 0) {
    throw posix_error(errno == ENOENT ? ENOTDIR : errno, ErrnoContext::File, subject);
  }
  struct stat target_st {};
  const bool target_exists = ::stat(target.c_str(), &target_st) == 0;

  const auto deadline = Clock::now() + wait;
  auto pause = std::chrono::microseconds(500);
  for (;;) {
    Descriptor lock(
        open_lock_file(directory.get(), name, subject, target_exists ? &target_st : nullptr));
    struct stat held {};
    if (::fstat(lock.get(), &held) != 0) throw posix_error(errno, ErrnoContext::File, subject);
    if (target_exists && same_file(held, target_st)) {
      throw IoError(IoFailure::PathFileAccessError, subject);  // the lock is the file itself
    }
    for (;;) {
      struct flock whole {};
      whole.l_type = F_WRLCK;
      whole.l_whence = SEEK_SET;
      if (::fcntl(lock.get(), F_SETLK, &whole) == 0) break;
      if (errno == EINTR) continue;
      if (errno != EACCES && errno != EAGAIN) throw posix_error(errno, ErrnoContext::File, subject);
      const auto now = Clock::now();
      if (now >= deadline) return nullptr;
      // Short sleeps at first, as a holder usually lets go within milliseconds.
      std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
      pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
    // A lock file removed or replaced while this run waited locks nothing that the next run
    // would meet: take the one that the name now leads to.
    struct stat now_there {};
    if (::fstatat(directory.get(), name.c_str(), &now_there, AT_SYMLINK_NOFOLLOW) == 0 &&
        same_file(now_there, held)) {
      return std::make_unique<PosixHeldLock>(lock.release());
    }
  }
}

}  // namespace hopgate
