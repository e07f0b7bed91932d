#pragma once

#include <functional>

#include "host/file_lock.h"

namespace hopgate {

// The file locks of DOS (see dos_file_lock.cpp). `try_lock` makes one try at the lock on an
// open handle and gives DOS's answer (0, or its error code); the programs' own is
// try_lock_file (lock_attempt.h). A unit test gives another, to be answered as a contended or a
// lockless system answers.
class DosFileLocks : public FileLocks {
 public:
  using TryLock = std::function<unsigned(int handle)>;
  DosFileLocks();
  explicit DosFileLocks(TryLock try_lock) : try_lock_(std::move(try_lock)) {}

  std::unique_ptr<HeldLock> lock_beside(std::string_view dos_name, std::string_view lock_name,
                                        std::chrono::milliseconds wait) override;
  std::unique_ptr<HeldLock> lock_in(std::string_view dos_name, const PinnedFile& pinned,
                                    std::string_view lock_name,
                                    std::chrono::milliseconds wait) override;

 private:
  // Takes the lock kept in the file of the full name `lock_file`.
  std::unique_ptr<HeldLock> lock_file_at(const std::string& lock_file,
                                         std::chrono::milliseconds wait);

  TryLock try_lock_;
};

}  // namespace hopgate
