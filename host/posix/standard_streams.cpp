#include "host/standard_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace hopgate {
namespace {

// Whether `fd` is a closed descriptor, asked of each one alone.
bool closed(int fd) { return ::fcntl(fd, F_GETFD) < 0 && errno == EBADF; }

}  // namespace

bool fill_closed_standard_streams() {
  // One look at the three together: poll marks a descriptor that is not open POLLNVAL, and
  // asks nothing of the others with no events and no wait. Should poll itself fail, each is
  // asked on its own.
  std::array<pollfd, 3> streams = {
      {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}}};
  const bool polled = ::poll(streams.data(), streams.size(), 0) >= 0;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    const bool is_closed =
        polled ? (streams[static_cast<std::size_t>(fd)].revents & POLLNVAL) != 0 : closed(fd);
    if (!is_closed) continue;
    // The lowest free descriptor is the one wanted, since the lower ones are open by now.
    const int null_fd = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null_fd < 0) return false;
    if (null_fd != fd) {
      const bool moved = ::dup2(null_fd, fd) == fd;
      ::close(null_fd);
      if (!moved) return false;
    }
  }
  return true;
}

}  // namespace hopgate
