// Whole-file replacement and removal for PosixFileSystem.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/posix/dos_path.h"
#include "host/posix/fd_io.h"
#include "host/posix/posix_error.h"
#include "host/posix/posix_file_system.h"

namespace hopgate {
namespace {

constexpr std::size_t kCopyChunk = std::size_t{1} << 30;

// The errors with which the kernel says it cannot do a given fast copy between these two
// files (another file system, an old kernel, a file kind it does not take): the next, slower
// way is tried instead.
bool fast_copy_unavailable(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
         error == ENOTSUP || error == EBADF;
}

// Copies everything from the current position of `in` to the current position of `out`:
// inside the kernel when it can, else through a buffer.
void copy_rest(int in, int out, const std::string& source, const std::string& target) {
  bool kernel_copy = true;
  while (kernel_copy) {
    ssize_t count = ::copy_file_range(in, nullptr, out, nullptr, kCopyChunk, 0);
    if (count == 0) return;
    if (count > 0) continue;
    if (errno == EINTR) continue;
    if (!fast_copy_unavailable(errno)) throw posix_error(errno, ErrnoContext::File, target);
    kernel_copy = false;
  }
  bool send = true;
  while (send) {
    ssize_t count = ::sendfile(out, in, nullptr, kCopyChunk);
    if (count == 0) return;
    if (count > 0) continue;
    if (errno == EINTR) continue;
    if (!fast_copy_unavailable(errno)) throw posix_error(errno, ErrnoContext::File, target);
    send = false;
  }
  std::vector<char> buffer(std::size_t{1} << 20);
  for (;;) {
    std::size_t count = read_some(in, buffer.data(), buffer.size(), ErrnoContext::File, source);
    if (count == 0) return;
    write_all(out, std::string_view(buffer.data(), count), ErrnoContext::File, target);
  }
}

// Temporaries. A replacement writes its content to ".hopgate-FFFFFFFF-RRRRRRRR.tmp" in the
// target's directory: F is a hash of the target's name (the temporaries of one target are one
// family), R is random. The name is short whatever the target's length. The writer holds an
// flock on its temporary from creation until the rename is done. A run that is killed leaves
// its temporary behind, unlocked, since the kernel drops the lock with the process; the next
// replacement of the same target removes the temporaries of its family whose lock it can
// take without waiting, and no others. Whether the writer is alive is thus known from the
// kernel's lock alone, which holds across PID namespaces, and between machines where the
// file system passes locks on (NFS does). A clean-up can take a fresh temporary between its
// creation and its writer's lock: the writer then finds its lock taken, or its file unlinked
// (st_nlink 0), and makes another. On a file system without flock nothing is removed, and
// nothing is locked.

constexpr std::string_view kTempPrefix = ".hopgate-";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr std::size_t kWriteBuffer = std::size_t{64} * 1024;

std::string hex8(std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = kDigits[value & 0xFU];
    value >>= 4U;
  }
  return text;
}

// FNV-1a of the name: stable from run to run, so every run finds the same family.
std::string family_of(std::string_view file_name) {
  std::uint32_t hash = 2166136261U;
  for (char c : file_name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619U;
  }
  return hex8(hash);
}

std::uint32_t random_word() {
  std::uint32_t word = 0;
  if (::getrandom(&word, sizeof word, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof word)) {
    return word;
  }
  // No entropy yet: the name only has to differ from the others, and O_EXCL sees to that.
  static std::uint32_t counter = 0;
  return static_cast<std::uint32_t>(::getpid()) * 2654435761U ^
         static_cast<std::uint32_t>(::time(nullptr)) ^ ++counter;
}

// The process's file mode mask. umask can only be read by setting it; the programs are
// single-threaded, so nothing is created between the two calls.
mode_t process_umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

std::string join(const std::string& directory, std::string_view name) {
  return directory == "/" ? "/" + std::string(name) : directory + "/" + std::string(name);
}

// The file a replacement puts in place: where it is, and what it was.
struct Target {
  std::string path;
  std::string directory;
  std::string file_name;
  bool exists = false;
  struct stat st {};
};

Target find_target(std::string_view dos_name) {
  const std::string subject(dos_name);
  Target target;
  target.path = resolve_dos_path(dos_name, PathUse::Create);
  struct stat named {};
  if (::lstat(target.path.c_str(), &named) != 0) {
    if (errno != ENOENT) throw posix_error(errno, ErrnoContext::File, subject);
  } else if (S_ISLNK(named.st_mode)) {
    // The sysop's link stays a link: the regular file it leads to is the one replaced.
    if (::stat(target.path.c_str(), &target.st) != 0) {
      if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) {
        throw IoError(IoFailure::PathFileAccessError, subject);
      }
      throw posix_error(errno, ErrnoContext::File, subject);
    }
    if (!S_ISREG(target.st.st_mode)) throw IoError(IoFailure::PathFileAccessError, subject);
    char* real = ::realpath(target.path.c_str(), nullptr);
    if (real == nullptr) throw posix_error(errno, ErrnoContext::File, subject);
    target.path = real;
    std::free(real);  // NOLINT(cppcoreguidelines-no-malloc): realpath gives malloc'd memory
    target.exists = true;
  } else if (!S_ISREG(named.st_mode)) {
    throw IoError(IoFailure::PathFileAccessError, subject);
  } else {
    target.st = named;
    target.exists = true;
  }
  const std::size_t slash = target.path.rfind('/');
  target.directory = slash == std::string::npos ? "."
                     : slash == 0               ? "/"
                                                : target.path.substr(0, slash);
  target.file_name = slash == std::string::npos ? target.path : target.path.substr(slash + 1);
  return target;
}

// Removes the temporaries of `family` in `directory` that no live writer holds. One that
// cannot be removed is no failure of the replacement at hand.
void remove_abandoned_replacements(const std::string& directory, const std::string& family) {
  const std::string prefix = std::string(kTempPrefix) + family + "-";
  const std::size_t length = prefix.size() + 8 + kTempSuffix.size();
  DIR* handle = ::opendir(directory.c_str());
  if (handle == nullptr) return;
  const int dir_fd = ::dirfd(handle);
  while (const dirent* entry = ::readdir(handle)) {
    const std::string_view name = entry->d_name;
    if (name.size() != length || !name.starts_with(prefix) || !name.ends_with(kTempSuffix)) {
      continue;
    }
    const int fd =
        ::openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    struct stat held {};
    struct stat named {};
    // The name is removed only while it still names the very file whose lock was taken: a
    // writer may have renamed it into place in the meantime.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dir_fd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      ::unlinkat(dir_fd, entry->d_name, 0);
    }
    ::close(fd);
  }
  ::closedir(handle);
}

// Creates and locks a new temporary of `family` in `directory`, owner-only, never through a
// link. Gives its descriptor and sets `path`.
int create_temporary(const std::string& directory, const std::string& family, std::string* path,
                     const std::string& subject,
                     const std::function<std::uint32_t()>& random_part) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate =
        join(directory, std::string(kTempPrefix) + family + "-" +
                            hex8(random_part ? random_part() : random_word()) +
                            std::string(kTempSuffix));
    const int fd = ::open(candidate.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      throw posix_error(errno, ErrnoContext::File, subject);
    }
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const bool taken = !locked && errno == EWOULDBLOCK;
    struct stat st {};
    if (!taken && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
      *path = candidate;
      return fd;
    }
    // A clean-up holds it or has removed it, and removes it in any case.
    ::close(fd);
  }
  throw IoError(IoFailure::PathFileAccessError, subject);
}

class PosixFileReplacement : public FileReplacement {
 public:
  PosixFileReplacement(int fd, std::string temp_path, Target target, std::string name)
      : fd_(fd),
        temp_path_(std::move(temp_path)),
        target_(std::move(target)),
        name_(std::move(name)) {}
  ~PosixFileReplacement() override {
    if (fd_ >= 0) ::close(fd_);
    if (lock_fd_ >= 0) ::close(lock_fd_);
    if (!committed_) ::unlink(temp_path_.c_str());
  }
  PosixFileReplacement(const PosixFileReplacement&) = delete;
  PosixFileReplacement& operator=(const PosixFileReplacement&) = delete;

  void append_file(std::string_view dos_name) override {
    flush();
    const std::string source(dos_name);
    const std::string path = resolve_dos_path(dos_name, PathUse::Open);
    int in = open_without_waiting(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (in < 0) throw posix_error(errno, ErrnoContext::File, source);
    try {
      struct stat st {};
      if (::fstat(in, &st) != 0) throw posix_error(errno, ErrnoContext::File, source);
      if (S_ISDIR(st.st_mode)) throw IoError(IoFailure::PathFileAccessError, source);
      if (!first_mode_) first_mode_ = st.st_mode & 0777;
      copy_rest(in, fd_, source, name_);
    } catch (...) {
      ::close(in);
      throw;
    }
    ::close(in);
  }

  void write(std::string_view bytes) override {
    if (pending_.size() + bytes.size() > kWriteBuffer) flush();
    if (bytes.size() >= kWriteBuffer) {
      write_all(fd_, bytes, ErrnoContext::File, name_);
    } else {
      pending_.append(bytes);
    }
  }

  void commit() override {
    flush();
    give_final_mode();
    // No fsync: the rename alone makes the change all or nothing for a run that is killed,
    // and a full disk fails the writes or the close before it. Waiting for the disk would
    // make a logging run cost several times a plain copy of the log; the file systems of
    // this host order a rename that replaces a file after that file's data.
    //
    // The close comes before the rename, so that a write-back failure it reports leaves the
    // old file in place; a second descriptor of the same open file keeps the lock until the
    // rename is done, so that no clean-up can take the temporary in between.
    lock_fd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (lock_fd_ < 0) throw posix_error(errno, ErrnoContext::File, name_);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) throw posix_error(errno, ErrnoContext::File, name_);
    if (::rename(temp_path_.c_str(), target_.path.c_str()) != 0) {
      throw posix_error(errno, ErrnoContext::File, name_);
    }
    committed_ = true;
    ::close(lock_fd_);
    lock_fd_ = -1;
  }

 private:
  void flush() {
    std::string out;
    out.swap(pending_);
    write_all(fd_, out, ErrnoContext::File, name_);
  }

  // The replacement takes the mode of the file it replaces, and where the process may give
  // files away (as root), its owner and group too; a new file gets its mode as a copy does.
  void give_final_mode() {
    mode_t mode = 0;
    if (target_.exists) {
      // fchown first: it clears the set-user-ID and set-group-ID bits that fchmod then sets.
      // EPERM and EINVAL say the process may not give the file to that owner here (a root
      // without that right, an owner unknown in this user namespace): the file stays the
      // writer's, as a copy made by that process would.
      if (::geteuid() == 0 && ::fchown(fd_, target_.st.st_uid, target_.st.st_gid) != 0 &&
          errno != EPERM && errno != EINVAL) {
        throw posix_error(errno, ErrnoContext::File, name_);
      }
      mode = target_.st.st_mode & 07777;
    } else {
      mode = (first_mode_ ? *first_mode_ : 0666) & ~process_umask();
    }
    if (::fchmod(fd_, mode) != 0) throw posix_error(errno, ErrnoContext::File, name_);
  }

  int fd_;
  int lock_fd_ = -1;
  std::string temp_path_;
  Target target_;
  std::string name_;
  std::optional<mode_t> first_mode_;
  std::string pending_;
  bool committed_ = false;
};

}  // namespace

std::unique_ptr<FileReplacement> PosixFileSystem::replace(std::string_view dos_name) {
  const std::string name(dos_name);
  Target target = find_target(dos_name);
  const std::string family = family_of(target.file_name);
  remove_abandoned_replacements(target.directory, family);
  std::string temp;
  const int fd = create_temporary(target.directory, family, &temp, name, random_word_);
  return std::make_unique<PosixFileReplacement>(fd, std::move(temp), std::move(target), name);
}

void PosixFileSystem::leave_mark(std::string_view dos_name, std::string_view bytes) {
  const std::string name(dos_name);
  const std::string path = resolve_dos_path(dos_name, PathUse::Create);
  int fd = -1;
  // Another program may remove an existing mark between the create and the look at it.
  for (int attempt = 0;; ++attempt) {
    fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd >= 0) break;
    if (errno != EEXIST || attempt == 3) throw posix_error(errno, ErrnoContext::File, name);
    struct stat there {};
    if (::lstat(path.c_str(), &there) != 0) {
      if (errno == ENOENT) continue;
      throw posix_error(errno, ErrnoContext::File, name);
    }
    // A mark an earlier save left stays as it is; anything else under its name is not
    // written through.
    if (S_ISREG(there.st_mode)) return;
    throw IoError(IoFailure::PathFileAccessError, name);
  }
  try {
    write_all(fd, bytes, ErrnoContext::File, name);
    if (::fsync(fd) != 0) throw posix_error(errno, ErrnoContext::File, name);
    const int made = fd;
    fd = -1;
    if (::close(made) != 0 && errno != EINTR) throw posix_error(errno, ErrnoContext::File, name);
    // The mark is worth something only once its name is on the disk before anything it
    // guards is renamed.
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "."
                                  : slash == 0               ? "/"
                                                             : path.substr(0, slash);
    const int dir_fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) throw posix_error(errno, ErrnoContext::File, name);
    // EINVAL: a file system that keeps no directory to flush (its names reach the disk with
    // the file, or never).
    const int flushed = ::fsync(dir_fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(dir_fd);
    if (flushed != 0) throw posix_error(flushed, ErrnoContext::File, name);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(path.c_str());
    throw;
  }
}

void PosixFileSystem::remove(std::string_view dos_name) {
  const std::string path = resolve_dos_path(dos_name, PathUse::Open);
  if (::unlink(path.c_str()) != 0)
    throw posix_error(errno, ErrnoContext::File, std::string(dos_name));
}

}  // namespace hopgate
