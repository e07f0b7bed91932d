#pragma once

#include <chrono>
#include <memory>
#include <string_view>

#include "host/host_map.h"

namespace hopgate {

class PinnedFile;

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
  // The same lock, kept in `lock_name` in the directory that `pinned` holds (a pin of this
  // host's FileOperations), so that the lock's place is the one the pin was checked in,
  // whatever the names on the way lead to by now. A lock file is made there only as a new
  // regular file, never through a link, and with its modes taken from the pinned file (or,
  // with nothing pinned yet, as a new file is made), never from a directory; an existing one
  // whose mode lets others read it where they may not write the pinned file is replaced,
  // under the lock, by a new one that does not. Raises as lock_beside does, and
  // PathFileAccessError for a pin that holds no place.
  // `dos_name` is the pinned file's name as the setup gives it, for failures to name.
  virtual std::unique_ptr<HeldLock> lock_in(std::string_view dos_name, const PinnedFile& pinned,
                                            std::string_view lock_name,
                                            std::chrono::milliseconds wait) = 0;
};

// The file locks of this host, through the drives of `map`.
std::unique_ptr<FileLocks> make_host_file_locks(const HostMap& map);

}  // namespace hopgate
