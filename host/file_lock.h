#pragma once

#include <chrono>
#include <memory>
#include <string_view>

namespace hopgate {

// An exclusive lock that the host holds for this process. Destroying it releases the lock;
// so does the end of the process, however it ends, so a killed holder leaves no stale lock.
class HeldLock {
 public:
  virtual ~HeldLock() = default;
};

// Locks that guard the update of a file, taken by every process that updates that file,
// whichever name it knows the file by.
class FileLocks {
 public:
  virtual ~FileLocks() = default;
  // Takes the exclusive lock kept in the file `lock_name` (a plain name, no directory) in the
  // directory of the file that `dos_name` leads to, following a link to its target's
  // directory. The lock file is made, empty, when it is not there yet, and is never replaced
  // or removed, so every process meets the same one. Since whoever may open it may hold it, it
  // may be opened only by those who may write the file it guards where the host has file
  // modes. Waits at most `wait` for another holder
  // to let go; gives nullptr when it has not by then. Raises IoError when the lock cannot be
  // taken at all: PathNotFound for a missing directory, PathFileAccessError when the lock
  // file is not a regular file (a planted link or device is never opened), PermissionDenied,
  // or the failure of a host that cannot lock files there.
  virtual std::unique_ptr<HeldLock> lock_beside(std::string_view dos_name,
                                                std::string_view lock_name,
                                                std::chrono::milliseconds wait) = 0;
};

// The file locks of this host.
std::unique_ptr<FileLocks> make_host_file_locks();

}  // namespace hopgate
