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
#include <utility>
#include <vector>

#include "host/posix/dos_path.h"
#include "host/posix/fd_io.h"
#include "host/posix/posix_error.h"
#include "host/posix/posix_file_facts.h"
#include "host/posix/posix_file_system.h"
#include "host/posix/posix_pinned_place.h"
#include "host/posix/trusted_walk.h"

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

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The directory entry a replacement puts its file in: the directory, held open so that every
// later step acts on the one directory found here whatever happens to the names on the way,
// the entry's name in it, and what the entry held when it was looked at through the
// directory.
struct Entry {
  Descriptor directory;
  std::string directory_path;
  std::string file_name;
  bool exists = false;
  struct stat st {};

  Entry duplicate(const std::string& subject) const {
    Entry copy;
    copy.directory = Descriptor(::fcntl(directory.get(), F_DUPFD_CLOEXEC, 0));
    if (copy.directory.get() < 0) throw posix_error(errno, ErrnoContext::File, subject);
    copy.directory_path = directory_path;
    copy.file_name = file_name;
    copy.exists = exists;
    copy.st = st;
    return copy;
  }
};

// Finds the entry that `dos_name` leads to, a regular file or nothing yet, with its
// directory held open, walked so that only links of trusted owners are followed
// (walk_path). Gives the facts of what was found in `facts`, and an entry only for a regular
// file or nothing yet.
std::optional<Entry> find_entry(std::string_view dos_name, const std::string& subject,
                                FileFacts* facts, const HostMap& map) {
  // The name as spelt is walked first: where it ends at a regular file, that is the file the
  // name means (resolve_dos_path would give the same path), found without a look by name
  // before the walk. Anything else is looked for as the name is resolved.
  std::optional<WalkedPath> exact;
  if (const std::optional<std::string> path = exact_dos_path(dos_name, map)) {
    exact = walk_path(*path, subject);
    if (exact->end != WalkEnd::Entry || !exact->exists || !S_ISREG(exact->st.st_mode)) {
      exact.reset();
    }
  }
  WalkedPath walked = exact ? std::move(*exact)
                            : walk_path(resolve_dos_path(dos_name, PathUse::Create, map), subject);
  // Nothing can be made in a directory that is not there.
  if (walked.end == WalkEnd::MissingDirectory)
    throw posix_error(ENOTDIR, ErrnoContext::File, subject);
  *facts = walked_facts(walked);
  if (facts->kind != FileKind::Regular && facts->kind != FileKind::Missing) return std::nullopt;
  Entry entry;
  entry.directory = Descriptor(walked.directory.release());
  entry.directory_path = walked.directory_path;
  entry.file_name = walked.name;
  entry.exists = walked.exists;
  entry.st = walked.st;
  return entry;
}

// Removes the temporaries of `family` in `directory` that no live writer holds. One that
// cannot be removed is no failure of the replacement at hand.
void remove_abandoned_replacements(int directory, const std::string& family) {
  const std::string prefix = std::string(kTempPrefix) + family + "-";
  const std::size_t length = prefix.size() + 8 + kTempSuffix.size();
  const int listing = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* handle = ::fdopendir(listing);
  if (handle == nullptr) {
    ::close(listing);
    return;
  }
  while (const dirent* entry = ::readdir(handle)) {
    const std::string_view name = entry->d_name;
    if (name.size() != length || !name.starts_with(prefix) || !name.ends_with(kTempSuffix)) {
      continue;
    }
    const int fd = ::openat(directory, entry->d_name,
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    struct stat held {};
    struct stat named {};
    // The name is removed only while it still names the very file whose lock was taken: a
    // writer may have renamed it into place in the meantime.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(directory, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      ::unlinkat(directory, entry->d_name, 0);
    }
    ::close(fd);
  }
  ::closedir(handle);
}

// Creates and locks a new temporary of `family` in `directory`, owner-only, never through a
// link. Gives its descriptor and sets `name`, and `made` to what the new file is. `random_part`
// gives the random part of the name; empty, the kernel's random numbers.
int create_temporary(int directory, const std::string& family, std::string* name, struct stat* made,
                     const std::string& subject,
                     const std::function<std::uint32_t()>& random_part) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = std::string(kTempPrefix) + family + "-" +
                                  hex8(random_part ? random_part() : random_word()) +
                                  std::string(kTempSuffix);
    const int fd = ::openat(directory, candidate.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      throw posix_error(errno, ErrnoContext::File, subject);
    }
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const bool taken = !locked && errno == EWOULDBLOCK;
    if (!taken && ::fstat(fd, made) == 0 && made->st_nlink > 0) {
      *name = candidate;
      return fd;
    }
    // A clean-up holds it or has removed it, and removes it in any case.
    ::close(fd);
  }
  throw IoError(IoFailure::PathFileAccessError, subject);
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

class PosixPinnedFile : public PinnedFile {
 public:
  PosixPinnedFile(std::string name, FileFacts facts, std::optional<Entry> entry,
                  std::function<std::uint32_t()> random_word, const HostMap& map)
      : name_(std::move(name)),
        facts_(std::move(facts)),
        entry_(std::move(entry)),
        random_word_(std::move(random_word)),
        map_(map) {
    hold_place();
  }

  const FileFacts& facts() const override { return facts_; }
  const PinnedPlace* place() const override { return entry_ ? &place_ : nullptr; }
  const FileFacts& look_again() override {
    if (!entry_) return facts_;
    struct stat st {};
    const int directory = entry_->directory.get();
    if (::fstatat(directory, entry_->file_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) throw posix_error(errno, ErrnoContext::File, name_);
      entry_->exists = false;
      entry_->st = {};
      facts_ = {FileKind::Missing,
                missing_file_identity(entry_->directory_path + "/" + entry_->file_name),
                entry_->file_name};
    } else if (S_ISREG(st.st_mode)) {
      entry_->exists = true;
      entry_->st = st;
      facts_ = {FileKind::Regular, file_identity(st), entry_->file_name};
    } else {
      // A link put in the pinned place is not followed: it is no regular file.
      facts_ = {
          S_ISLNK(st.st_mode) ? FileKind::Other : file_kind(st.st_mode), {}, entry_->file_name};
      entry_.reset();
    }
    held_ = Descriptor();  // what was read before is no longer the pinned file
    hold_place();
    return facts_;
  }
  std::unique_ptr<FileReplacement> replace() override;
  void flush_directory() override {
    if (!directory_flush_due_) return;
    directory_flush_due_ = false;
    // EINVAL: a file system that has nothing to flush for a directory.
    if (::fsync(entry_->directory.get()) != 0 && errno != EINVAL) {
      throw posix_error(errno, ErrnoContext::File, name_);
    }
  }
  const std::string& name() const { return name_; }
  // A durable replacement through this pin has taken the entry; its directory is still to be
  // flushed.
  void owe_directory_flush() { directory_flush_due_ = true; }

  // Opens the pinned file for reading through its entry, never through a link, and only
  // while the entry still holds it. Raises as FileReplacement::append_pinned says. The pin
  // keeps the file open as long as it lives: a replacement that takes its name then does not
  // free its blocks, which on a disk that is told of every freed block waits for the disk.
  int open_read() {
    if (!entry_) throw IoError(IoFailure::PathFileAccessError, name_);
    const int fd = ::openat(entry_->directory.get(), entry_->file_name.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      if (errno == ENOENT && !entry_->exists) throw IoError(IoFailure::FileNotFound, name_);
      if (errno == ENOENT || errno == ELOOP) throw PinnedFileChanged(name_);
      throw posix_error(errno, ErrnoContext::File, name_);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      const int error = errno;
      ::close(fd);
      throw posix_error(error, ErrnoContext::File, name_);
    }
    if (!entry_->exists || !S_ISREG(st.st_mode) || !same_file(st, entry_->st)) {
      ::close(fd);
      throw PinnedFileChanged(name_);
    }
    if (held_.get() < 0) held_ = Descriptor(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    return fd;
  }

 private:
  void hold_place() {
    if (!entry_) return;
    place_.directory = entry_->directory.get();
    place_.entry_name = entry_->file_name;
    place_.exists = entry_->exists;
    place_.st = entry_->st;
  }

  std::string name_;
  FileFacts facts_;
  std::optional<Entry> entry_;
  PinnedPlace place_;
  Descriptor held_;
  bool directory_flush_due_ = false;
  std::function<std::uint32_t()> random_word_;
  const HostMap& map_;  // the file system's, which outlives what it pins
};

class PosixFileReplacement : public FileReplacement {
 public:
  // With `pin`, commit refuses an entry that no longer holds what it held when found, and
  // leaves a durable replacement's directory flush to the pin.
  PosixFileReplacement(int fd, std::string temp_name, const struct stat& made, Entry entry,
                       std::string name, PosixPinnedFile* pin, const HostMap& map)
      : fd_(fd),
        temp_name_(std::move(temp_name)),
        made_(made),
        entry_(std::move(entry)),
        name_(std::move(name)),
        pin_(pin),
        map_(map) {}
  ~PosixFileReplacement() override {
    if (fd_ >= 0) ::close(fd_);
    if (lock_fd_ >= 0) ::close(lock_fd_);
    if (!committed_) ::unlinkat(entry_.directory.get(), temp_name_.c_str(), 0);
  }
  PosixFileReplacement(const PosixFileReplacement&) = delete;
  PosixFileReplacement& operator=(const PosixFileReplacement&) = delete;

  void append_file(std::string_view dos_name) override {
    const std::string source(dos_name);
    const std::string path = resolve_dos_path(dos_name, PathUse::Open, map_);
    int in = open_without_waiting(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (in < 0) throw posix_error(errno, ErrnoContext::File, source);
    append_from(in, source);
  }

  void append_pinned(PinnedFile& source) override {
    // A pinned file comes from this host's operations, as the replacement does.
    auto& pinned = dynamic_cast<PosixPinnedFile&>(source);
    append_from(pinned.open_read(), pinned.name());
  }

  void write(std::string_view bytes) override {
    if (pending_.size() + bytes.size() > kWriteBuffer) flush();
    if (bytes.size() >= kWriteBuffer) {
      write_all(fd_, bytes, ErrnoContext::File, name_);
    } else {
      pending_.append(bytes);
    }
  }

  void make_durable() override { durable_ = true; }

  // Appends everything `in` gives, and closes it.
  void append_from(int in, const std::string& source) {
    try {
      flush();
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

  void commit() override {
    flush();
    give_final_mode();
    // A kept file reaches the disk before its new name does: without that, a power cut soon
    // after the rename can leave the name on an empty or partly written file on file systems
    // that write names and data out in their own order.
    if (durable_ && ::fsync(fd_) != 0) throw posix_error(errno, ErrnoContext::File, name_);
    // The close comes before the rename, so that a write-back failure it reports leaves the
    // old file in place; a second descriptor of the same open file keeps the lock until the
    // rename is done, so that no clean-up can take the temporary in between.
    lock_fd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (lock_fd_ < 0) throw posix_error(errno, ErrnoContext::File, name_);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) throw posix_error(errno, ErrnoContext::File, name_);
    const int directory = entry_.directory.get();
    if (pin_ != nullptr) refuse_a_changed_entry();
    if (::renameat(directory, temp_name_.c_str(), directory, entry_.file_name.c_str()) != 0) {
      throw posix_error(errno, ErrnoContext::File, name_);
    }
    committed_ = true;
    ::close(lock_fd_);
    lock_fd_ = -1;
    if (durable_ && pin_ != nullptr) {
      pin_->owe_directory_flush();
      return;
    }
    // EINVAL: a file system that has nothing to flush for a directory.
    if (durable_ && ::fsync(directory) != 0 && errno != EINVAL) {
      throw posix_error(errno, ErrnoContext::File, name_);
    }
  }

 private:
  void flush() {
    std::string out;
    out.swap(pending_);
    write_all(fd_, out, ErrnoContext::File, name_);
  }

  // The entry must hold the very file it held when found, or still nothing.
  void refuse_a_changed_entry() const {
    struct stat now {};
    if (::fstatat(entry_.directory.get(), entry_.file_name.c_str(), &now, AT_SYMLINK_NOFOLLOW) !=
        0) {
      if (errno != ENOENT) throw posix_error(errno, ErrnoContext::File, name_);
      if (entry_.exists) throw PinnedFileChanged(name_);
      return;
    }
    if (!entry_.exists || !S_ISREG(now.st_mode) || !same_file(now, entry_.st)) {
      throw PinnedFileChanged(name_);
    }
  }

  // The replacement takes the mode of the file it replaces, and where the process may give
  // files away (as root), its owner and group too; a new file gets its mode as a copy does.
  void give_final_mode() {
    mode_t mode = 0;
    if (entry_.exists) {
      // fchown first: it clears the set-user-ID and set-group-ID bits that fchmod then sets.
      // EPERM and EINVAL say the process may not give the file to that owner here (a root
      // without that right, an owner unknown in this user namespace): the file stays the
      // writer's, as a copy made by that process would.
      // A temporary that has the owner and group already (the common case: the door run by
      // the owner of its drop file) is not given them again.
      const bool owner_differs =
          made_.st_uid != entry_.st.st_uid || made_.st_gid != entry_.st.st_gid;
      if (owner_differs && ::geteuid() == 0 &&
          ::fchown(fd_, entry_.st.st_uid, entry_.st.st_gid) != 0 && errno != EPERM &&
          errno != EINVAL) {
        throw posix_error(errno, ErrnoContext::File, name_);
      }
      mode = entry_.st.st_mode & 07777;
    } else {
      mode = (first_mode_ ? *first_mode_ : 0666) & ~process_umask();
    }
    if (::fchmod(fd_, mode) != 0) throw posix_error(errno, ErrnoContext::File, name_);
  }

  int fd_;
  int lock_fd_ = -1;
  std::string temp_name_;
  struct stat made_;  // the temporary as created
  Entry entry_;
  std::string name_;
  PosixPinnedFile* pin_;  // outlives the replacements it starts
  const HostMap& map_;    // the file system's, which outlives its replacements
  bool durable_ = false;
  std::optional<mode_t> first_mode_;
  std::string pending_;
  bool committed_ = false;
};

std::unique_ptr<PosixFileReplacement> start_replacement(
    Entry entry, const std::string& name, PosixPinnedFile* pin,
    const std::function<std::uint32_t()>& random_part, const HostMap& map) {
  const std::string family = family_of(entry.file_name);
  remove_abandoned_replacements(entry.directory.get(), family);
  std::string temp;
  struct stat made {};
  const int fd = create_temporary(entry.directory.get(), family, &temp, &made, name, random_part);
  return std::make_unique<PosixFileReplacement>(fd, std::move(temp), made, std::move(entry), name,
                                                pin, map);
}

// The errors with which link says this file system gives a file no second name.
bool no_second_names(int error) {
  return error == EPERM || error == EMLINK || error == EXDEV || error == ENOTSUP ||
         error == EOPNOTSUPP || error == ENOSYS;
}

// The file kept under a second name, a temporary of its family: locked as a writer's
// temporary is, so that no clean-up takes it while this run lives.
class PosixKeptLink : public KeptFile {
 public:
  PosixKeptLink(Entry entry, std::string kept_name, int fd, std::string name)
      : entry_(std::move(entry)),
        kept_name_(std::move(kept_name)),
        fd_(fd),
        name_(std::move(name)) {}
  ~PosixKeptLink() override {
    if (!restored_) ::unlinkat(entry_.directory.get(), kept_name_.c_str(), 0);
    ::close(fd_);
  }
  PosixKeptLink(const PosixKeptLink&) = delete;
  PosixKeptLink& operator=(const PosixKeptLink&) = delete;

  void restore() override {
    const int directory = entry_.directory.get();
    if (::renameat(directory, kept_name_.c_str(), directory, entry_.file_name.c_str()) != 0) {
      throw posix_error(errno, ErrnoContext::File, name_);
    }
    restored_ = true;
    // EINVAL: a file system that has nothing to flush for a directory.
    if (::fsync(directory) != 0 && errno != EINVAL) {
      throw posix_error(errno, ErrnoContext::File, name_);
    }
  }

 private:
  Entry entry_;
  std::string kept_name_;
  int fd_;
  std::string name_;
  bool restored_ = false;
};

// The file kept as a copy, where the file system has no second names.
class PosixKeptCopy : public KeptFile {
 public:
  explicit PosixKeptCopy(std::unique_ptr<PosixFileReplacement> copy) : copy_(std::move(copy)) {}
  void restore() override { copy_->commit(); }

 private:
  std::unique_ptr<PosixFileReplacement> copy_;
};

// Gives the file of `entry` a second name, a new temporary of `family`, locked; gives its
// descriptor and sets `name`, or -1 where the file system has no second names. Raises
// PathFileAccessError when the entry holds another file by then.
int link_temporary(const Entry& entry, const std::string& family, std::string* name,
                   const std::string& subject, const std::function<std::uint32_t()>& random_part) {
  const int directory = entry.directory.get();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = std::string(kTempPrefix) + family + "-" +
                                  hex8(random_part ? random_part() : random_word()) +
                                  std::string(kTempSuffix);
    if (::linkat(directory, entry.file_name.c_str(), directory, candidate.c_str(), 0) != 0) {
      if (errno == EEXIST) continue;
      if (no_second_names(errno)) return -1;
      throw posix_error(errno, ErrnoContext::File, subject);
    }
    const int fd = ::openat(directory, candidate.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      if (errno == ENOENT) continue;  // a clean-up took it before it was locked
      const int error = errno;
      ::unlinkat(directory, candidate.c_str(), 0);
      throw posix_error(error, ErrnoContext::File, subject);
    }
    struct stat held {};
    struct stat named {};
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const bool taken = !locked && errno == EWOULDBLOCK;
    if (!taken && ::fstat(fd, &held) == 0 &&
        ::fstatat(directory, candidate.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        same_file(held, named)) {
      if (!same_file(held, entry.st)) {
        // Another file was put under the name between the look and the link.
        ::close(fd);
        ::unlinkat(directory, candidate.c_str(), 0);
        throw IoError(IoFailure::PathFileAccessError, subject);
      }
      *name = candidate;
      return fd;
    }
    // A clean-up holds it or has removed it, and removes it in any case.
    ::close(fd);
  }
  throw IoError(IoFailure::PathFileAccessError, subject);
}

std::unique_ptr<FileReplacement> PosixPinnedFile::replace() {
  if (!entry_) throw IoError(IoFailure::PathFileAccessError, name_);
  return start_replacement(entry_->duplicate(name_), name_, this, random_word_, map_);
}

}  // namespace

std::unique_ptr<FileReplacement> PosixFileSystem::replace(std::string_view dos_name) {
  const std::string name(dos_name);
  FileFacts facts;
  std::optional<Entry> entry = find_entry(dos_name, name, &facts, map_);
  if (!entry) throw IoError(IoFailure::PathFileAccessError, name);
  return start_replacement(std::move(*entry), name, nullptr, random_word_, map_);
}

std::unique_ptr<KeptFile> PosixFileSystem::keep(std::string_view dos_name) {
  const std::string name(dos_name);
  FileFacts facts;
  std::optional<Entry> entry = find_entry(dos_name, name, &facts, map_);
  if (!entry) throw IoError(IoFailure::PathFileAccessError, name);
  if (!entry->exists) return nullptr;
  const std::string family = family_of(entry->file_name);
  remove_abandoned_replacements(entry->directory.get(), family);
  std::string kept;
  const int fd = link_temporary(*entry, family, &kept, name, random_word_);
  if (fd >= 0) return std::make_unique<PosixKeptLink>(std::move(*entry), std::move(kept), fd, name);
  // A copy, read from the very entry found, never through a link put there since.
  const int directory = entry->directory.get();
  const std::string file_name = entry->file_name;
  std::unique_ptr<PosixFileReplacement> copy =
      start_replacement(std::move(*entry), name, nullptr, random_word_, map_);
  const int in = ::openat(directory, file_name.c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (in < 0) throw posix_error(errno, ErrnoContext::File, name);
  copy->make_durable();
  copy->append_from(in, name);
  return std::make_unique<PosixKeptCopy>(std::move(copy));
}

std::unique_ptr<PinnedFile> PosixFileSystem::pin(std::string_view dos_name) {
  const std::string name(dos_name);
  FileFacts facts;
  std::optional<Entry> entry = find_entry(dos_name, name, &facts, map_);
  return std::make_unique<PosixPinnedFile>(name, std::move(facts), std::move(entry), random_word_,
                                           map_);
}

void PosixFileSystem::leave_mark(std::string_view dos_name, std::string_view bytes) {
  const std::string name(dos_name);
  const std::string path = resolve_dos_path(dos_name, PathUse::Create, map_);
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
  const std::string path = resolve_dos_path(dos_name, PathUse::Open, map_);
  if (::unlink(path.c_str()) != 0)
    throw posix_error(errno, ErrnoContext::File, std::string(dos_name));
}

}  // namespace hopgate
