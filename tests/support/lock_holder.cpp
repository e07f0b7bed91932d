#include "tests/support/lock_holder.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace hopgate::testing {

LockHolder::LockHolder(const std::string& path, short type, int command,
                       std::chrono::milliseconds hold, const std::optional<OtherUser>& as) {
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for a lock holder");
  const pid_t pid = fork_for_test();
  if (pid == 0) {
    ::close(ready[0]);
    if (as && !become(*as)) ::_exit(1);
    const int fd = ::open(path.c_str(), (type == F_RDLCK ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    struct flock whole {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    const char got = fd >= 0 && ::fcntl(fd, command, &whole) == 0 ? 'y' : 'n';
    if (::write(ready[1], &got, 1) != 1) ::_exit(1);
    if (hold < std::chrono::milliseconds(0)) {
      for (;;) ::pause();
    }
    std::this_thread::sleep_for(hold);
    ::_exit(0);
  }
  ::close(ready[1]);
  if (pid < 0) {
    ::close(ready[0]);
    throw std::runtime_error("no process to hold a lock");
  }
  process_ = ChildProcess(pid);
  // The child tells once it has the lock or was refused it; nothing read: it failed first.
  char got = 0;
  held_ = ::read(ready[0], &got, 1) == 1 && got == 'y';
  ::close(ready[0]);
}

}  // namespace hopgate::testing
