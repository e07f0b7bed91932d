#include "host/posix/fd_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace hopgate {

int open_without_waiting(const std::string& path, int flags, unsigned mode) {
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK, static_cast<mode_t>(mode));
  if (fd < 0) return -1;
  // The status flags are the ones just given, so they need not be read back: F_SETFL takes
  // the status flags from them and passes over the access mode and the creation flags.
  if (::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

std::size_t read_some(int fd, char* buffer, std::size_t size, ErrnoContext context,
                      const std::string& subject) {
  for (;;) {
    ssize_t count = ::read(fd, buffer, size);
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) throw posix_error(errno, context, subject);
  }
}

void write_all(int fd, std::string_view bytes, ErrnoContext context, const std::string& subject) {
  while (!bytes.empty()) {
    ssize_t count = ::write(fd, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      throw posix_error(errno, context, subject);
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
}

}  // namespace hopgate
