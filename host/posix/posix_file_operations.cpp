// Whole-file replacement and removal for PosixFileSystem.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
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

class PosixFileReplacement : public FileReplacement {
 public:
  PosixFileReplacement(int fd, std::string temp_path, std::string target_path, std::string name)
      : fd_(fd),
        temp_path_(std::move(temp_path)),
        target_path_(std::move(target_path)),
        name_(std::move(name)) {}
  ~PosixFileReplacement() override {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(temp_path_.c_str());
  }
  PosixFileReplacement(const PosixFileReplacement&) = delete;
  PosixFileReplacement& operator=(const PosixFileReplacement&) = delete;

  void append_file(std::string_view dos_name) override {
    const std::string source(dos_name);
    const std::string path = resolve_dos_path(dos_name, PathUse::Open);
    int in = open_without_waiting(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (in < 0) throw posix_error(errno, ErrnoContext::File, source);
    try {
      struct stat st {};
      if (::fstat(in, &st) != 0) throw posix_error(errno, ErrnoContext::File, source);
      if (S_ISDIR(st.st_mode)) throw IoError(IoFailure::PathFileAccessError, source);
      copy_rest(in, fd_, source, name_);
    } catch (...) {
      ::close(in);
      throw;
    }
    ::close(in);
  }

  void commit() override {
    // No fsync: the rename alone makes the change all or nothing for a run that is killed,
    // and a full disk fails the writes or the close before it. Waiting for the disk would
    // make a logging run cost several times a plain copy of the log; the file systems of
    // this host order a rename that replaces a file after that file's data.
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) throw posix_error(errno, ErrnoContext::File, name_);
    if (::rename(temp_path_.c_str(), target_path_.c_str()) != 0) {
      throw posix_error(errno, ErrnoContext::File, name_);
    }
    committed_ = true;
  }

 private:
  int fd_;
  std::string temp_path_;
  std::string target_path_;
  std::string name_;
  bool committed_ = false;
};

// The temporary files of replacements of `target` are "<target>.hopgate-PID-N.tmp".
std::string replacement_prefix(const std::string& target) { return target + ".hopgate-"; }

// Removes what replacements of `target` left behind when their run was killed: temporary
// files whose process no longer runs. Each can be as large as the file it was to replace,
// and nothing else would ever remove them. One that cannot be removed is no failure of the
// copy at hand.
void remove_abandoned_replacements(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : target.substr(0, slash);
  const std::string prefix =
      replacement_prefix(slash == std::string::npos ? target : target.substr(slash + 1));
  DIR* handle = ::opendir(directory.c_str());
  if (handle == nullptr) return;
  while (const dirent* entry = ::readdir(handle)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix) || !name.ends_with(".tmp")) continue;
    const std::string_view rest = name.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 9) continue;
    long pid = 0;
    bool digits = true;
    for (char c : rest.substr(0, dash)) {
      digits = digits && c >= '0' && c <= '9';
      pid = pid * 10 + (c - '0');
    }
    if (!digits || pid == ::getpid()) continue;
    // Only a process that is known to be gone: one that runs, or that cannot be asked about,
    // may still be writing its file.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    ::unlinkat(::dirfd(handle), entry->d_name, 0);
  }
  ::closedir(handle);
}

}  // namespace

std::unique_ptr<FileReplacement> PosixFileSystem::replace(std::string_view dos_name) {
  const std::string name(dos_name);
  std::string target = resolve_dos_path(dos_name, PathUse::Create);
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) throw IoError(IoFailure::PathFileAccessError, name);
  struct stat link {};
  if (exists && ::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    // A link stays a link: the file it points to is the one replaced.
    char* real = ::realpath(target.c_str(), nullptr);
    if (real == nullptr) throw posix_error(errno, ErrnoContext::File, name);
    target = real;
    std::free(real);  // NOLINT(cppcoreguidelines-no-malloc): realpath gives malloc'd memory
  }

  remove_abandoned_replacements(target);
  const std::string prefix = replacement_prefix(target) + std::to_string(::getpid()) + "-";
  for (int attempt = 0;; ++attempt) {
    std::string temp = prefix + std::to_string(attempt) + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
      if (errno == EEXIST && attempt < 100) continue;
      throw posix_error(errno, ErrnoContext::File, name);
    }
    // The replacement keeps the permissions of the file it replaces.
    if (exists && ::fchmod(fd, st.st_mode & 07777) != 0) {
      int error = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      throw posix_error(error, ErrnoContext::File, name);
    }
    return std::make_unique<PosixFileReplacement>(fd, std::move(temp), target, name);
  }
}

void PosixFileSystem::remove(std::string_view dos_name) {
  const std::string path = resolve_dos_path(dos_name, PathUse::Open);
  if (::unlink(path.c_str()) != 0)
    throw posix_error(errno, ErrnoContext::File, std::string(dos_name));
}

}  // namespace hopgate
