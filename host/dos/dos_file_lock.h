#pragma once

#include <functional>

#include "host/file_lock.h"

namespace hopgate {

// The file locks of DOS (see dos_file_lock.cpp). `try_lock` makes one try at the lock on an
// open handle and gives DOS's answer (0, or its error code); the programs' own is int 21h
// 5Ch on the lock file's first byte. A test gives another, to be answered as a contended or a
// lockless system answers.
class DosFileLocks : public FileLocks {
 public:
  using TryLock = std::function<unsigned(int handle)>;
  DosFileLocks();
  explicit DosFileLocks(TryLock try_lock) : try_lock_(std::move(try_lock)) {}

  std::unique_ptr<HeldLock> lock_beside(std::string_view dos_name, std::string_view lock_name,
                                        std::chrono::milliseconds wait) override;

 private:
  TryLock try_lock_;
};

}  // namespace hopgate
