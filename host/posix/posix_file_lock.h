#pragma once

#include <utility>

#include "host/file_lock.h"
#include "host/host_map.h"

namespace hopgate {

// POSIX record locks (fcntl F_SETLK) on a lock file: the kernel holds them for the process
// and drops them when it ends, and NFS carries them between machines (lockd, or NFSv4's own
// locks). Only this object opens the lock file in the process, since closing any descriptor
// of a file drops the process's record locks on it.
class PosixFileLocks : public FileLocks {
 public:
  PosixFileLocks() = default;
  explicit PosixFileLocks(HostMap map) : map_(std::move(map)) {}
  std::unique_ptr<HeldLock> lock_beside(std::string_view dos_name, std::string_view lock_name,
                                        std::chrono::milliseconds wait) override;

 private:
  HostMap map_;
};

}  // namespace hopgate
