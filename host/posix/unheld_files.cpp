#include "host/posix/unheld_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hopgate {

void remove_unheld_files(int directory, const std::function<bool(std::string_view)>& left_behind,
                         int open_mode, const std::function<bool(int)>& try_lock) {
  const int listing = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* handle = ::fdopendir(listing);
  if (handle == nullptr) {
    ::close(listing);
    return;
  }
  while (const dirent* entry = ::readdir(handle)) {
    if (!left_behind(entry->d_name)) continue;
    const int fd = ::openat(directory, entry->d_name,
                            open_mode | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && try_lock(fd) &&
        ::fstatat(directory, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      ::unlinkat(directory, entry->d_name, 0);
    }
    // Closing lets go of the lock.
    ::close(fd);
  }
  ::closedir(handle);
}

}  // namespace hopgate
