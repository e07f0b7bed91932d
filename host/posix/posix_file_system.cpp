#include "host/posix/posix_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "host/posix/dos_path.h"
#include "host/posix/fd_io.h"
#include "host/posix/posix_error.h"
#include "host/posix/posix_file_facts.h"

namespace hopgate {
namespace {

class PosixFileSource : public ByteSource {
 public:
  PosixFileSource(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~PosixFileSource() override { ::close(fd_); }
  PosixFileSource(const PosixFileSource&) = delete;
  PosixFileSource& operator=(const PosixFileSource&) = delete;

  std::size_t read(char* buffer, std::size_t size) override {
    return read_some(fd_, buffer, size, ErrnoContext::File, name_);
  }

 private:
  int fd_;
  std::string name_;
};

class PosixFileSink : public ByteSink {
 public:
  PosixFileSink(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~PosixFileSink() override {
    // Reached without close only when the program is leaving after a failure: what was
    // written so far still goes to the file.
    if (fd_ >= 0) {
      try {
        flush();
      } catch (const IoError&) {  // NOLINT(bugprone-empty-catch): nothing left to report to
      }
      ::close(fd_);
    }
  }
  PosixFileSink(const PosixFileSink&) = delete;
  PosixFileSink& operator=(const PosixFileSink&) = delete;

  void write(std::string_view bytes) override {
    if (pending_.size() + bytes.size() > kBufferSize) flush();
    if (bytes.size() >= kBufferSize) {
      write_all(fd_, bytes, ErrnoContext::File, name_);
    } else {
      pending_.append(bytes);
    }
  }

  void close() override {
    int fd = fd_;
    fd_ = -1;
    try {
      write_all(fd, pending_, ErrnoContext::File, name_);
    } catch (...) {
      ::close(fd);
      throw;
    }
    if (::close(fd) != 0 && errno != EINTR) throw posix_error(errno, ErrnoContext::File, name_);
  }

 private:
  static constexpr std::size_t kBufferSize = std::size_t{64} * 1024;

  void flush() {
    std::string out;
    out.swap(pending_);
    write_all(fd_, out, ErrnoContext::File, name_);
  }

  int fd_;
  std::string name_;
  std::string pending_;
};

}  // namespace

std::unique_ptr<ByteSource> PosixFileSystem::open_read(std::string_view dos_name) {
  // A FIFO or a terminal in place of the file must not hold the run up waiting for a program
  // to write it, or for carrier.
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY;
  // The name as spelt is opened first: where that opens, it is the file the name means, found
  // by one look. Only a name that does not open so is looked for without regard to case.
  int fd = -1;
  if (const std::optional<std::string> exact = exact_dos_path(dos_name, map_)) {
    fd = open_without_waiting(*exact, kFlags);
  }
  if (fd < 0) {
    const std::string path = resolve_dos_path(dos_name, PathUse::Open, map_);
    fd = open_without_waiting(path, kFlags);
    if (fd < 0) throw posix_error(errno, ErrnoContext::File, std::string(dos_name));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    throw posix_error(error, ErrnoContext::File, std::string(dos_name));
  }
  // Anything but a regular file could give no end, or never answer: it is refused before a
  // byte is read.
  if (!S_ISREG(st.st_mode)) {
    const NotAFile kind = not_a_file(st.st_mode, fd);
    ::close(fd);
    throw NotARegularFile(std::string(dos_name), kind);
  }
  return std::make_unique<PosixFileSource>(fd, std::string(dos_name));
}

std::unique_ptr<ByteSink> PosixFileSystem::create(std::string_view dos_name) {
  const std::string path = resolve_dos_path(dos_name, PathUse::Create, map_);
  // Nor a FIFO with no program reading it: that open fails instead of waiting.
  int fd = open_without_waiting(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) throw posix_error(errno, ErrnoContext::File, std::string(dos_name));
  return std::make_unique<PosixFileSink>(fd, std::string(dos_name));
}

}  // namespace hopgate
