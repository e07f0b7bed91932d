#pragma once

#include <functional>
#include <utility>

#include "host/file_lock.h"
#include "host/host_map.h"

namespace hopgate {

// Record locks (fcntl) on a lock file: open file description locks where the kernel has them,
// else the process's POSIX record locks. The kernel holds them until the lock file is closed
// or the process ends, and NFS carries them between machines (lockd, or NFSv4's own locks). A
// waiter blocks in the kernel, which hands the lock on the moment its holder lets go; a timer
// of the waiting thread's own cuts the wait at its bound with a real-time signal (SIGRTMIN+2),
// whose handler is installed only for the wait. Only this object opens the lock file in the
// process, since where the process's record locks serve, closing any descriptor of a file
// drops them.
class PosixFileLocks : public FileLocks {
 public:
  PosixFileLocks() = default;
  explicit PosixFileLocks(HostMap map) : map_(std::move(map)) {}
  // For tests: `before_each_wait` runs with the wait's timer set, just before each wait in
  // the kernel begins, such as to let the bound pass there; `after_each_wait` just after each
  // ends, with the wake signal blocked again, such as to let the timer fire there.
  PosixFileLocks(HostMap map, std::function<void()> before_each_wait,
                 std::function<void()> after_each_wait = {})
      : map_(std::move(map)),
        before_each_wait_(std::move(before_each_wait)),
        after_each_wait_(std::move(after_each_wait)) {}
  std::unique_ptr<HeldLock> lock_beside(std::string_view dos_name, std::string_view lock_name,
                                        std::chrono::milliseconds wait) override;
  std::unique_ptr<HeldLock> lock_in(std::string_view dos_name, const PinnedFile& pinned,
                                    std::string_view lock_name,
                                    std::chrono::milliseconds wait) override;

 private:
  HostMap map_;
  std::function<void()> before_each_wait_;
  std::function<void()> after_each_wait_;
};

}  // namespace hopgate
