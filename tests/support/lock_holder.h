#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/other_user.h"

namespace hopgate::testing {

// Another process that opens the file `path` (for reading only for a read lock, else for
// reading and writing) and sets a lock of `type` (F_RDLCK or F_WRLCK) on the whole of it with
// `command`: F_SETLK for the process's record locks, F_OFD_SETLK for the open file's. It holds
// the lock for `hold` (negative: until the object goes, which ends the process) and, with `as`,
// does all of it as that user. held() tells whether it got the lock.
class LockHolder {
 public:
  LockHolder(const std::string& path, short type, int command,
             std::chrono::milliseconds hold = std::chrono::milliseconds(-1),
             const std::optional<OtherUser>& as = std::nullopt);

  bool held() const { return held_; }

 private:
  ChildProcess process_;
  bool held_ = false;
};

}  // namespace hopgate::testing
