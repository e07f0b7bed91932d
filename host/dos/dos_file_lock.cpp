// The usage log's lock on DOS: the same lock file as on the other hosts, held by a DOS file
// lock (int 21h 5Ch) on its first byte. DOS locks never wait, so a waiter asks again every
// clock tick and gives its time slice away between tries. DOS drops a program's locks when it
// ends, however it ends. Without SHARE (or a network redirector) DOS refuses the lock as an
// invalid function; one program runs at a time there, so the open lock file is the lock.
#include "host/dos/dos_file_lock.h"

#include <chrono>
#include <string>

#include "host/dos/dos_calls.h"
#include "host/dos/dos_clock.h"
#include "host/dos/dos_error.h"
#include "host/dos/dos_file.h"
#include "host/dos/dos_path.h"
#include "host/dos/dos_pinned_place.h"
#include "host/dos/lock_attempt.h"
#include "host/file_lock.h"
#include "host/file_operations.h"
#include "host/io_failure.h"

namespace hopgate {
namespace {

class DosHeldLock : public HeldLock {
 public:
  DosHeldLock(DosHandle file, bool locked) : file_(std::move(file)), locked_(locked) {}
  ~DosHeldLock() override {
    if (locked_) dos::unlock_region(file_.get(), 0, 1);
  }
  DosHeldLock(const DosHeldLock&) = delete;
  DosHeldLock& operator=(const DosHeldLock&) = delete;

 private:
  DosHandle file_;
  bool locked_;
};

// Opens the lock file, making it (empty) when it is not there yet; never replaces it.
DosHandle open_lock_file(const std::string& full, const std::string& subject) {
  const EntryStamp stamp = entry_stamp(full, subject);
  if (stamp.kind == FileKind::Directory) throw IoError(IoFailure::PathFileAccessError, subject);
  int raw = -1;
  if (stamp.kind == FileKind::Missing) {
    const unsigned error = dos::create_new_file(full, raw);
    if (error == 0) return DosHandle(raw);
    // Another node made it meanwhile: it is opened as it is.
    if (error != dos::kFileExists) throw dos_error(error, subject);
  }
  return open_disk_file(full, dos::kOpenReadWrite | dos::kDenyNone, subject);
}

}  // namespace

DosFileLocks::DosFileLocks() : try_lock_(try_lock_file) {}

std::unique_ptr<HeldLock> DosFileLocks::lock_beside(std::string_view dos_name,
                                                    std::string_view lock_name,
                                                    std::chrono::milliseconds wait) {
  return lock_file_at(directory_of(full_dos_name(dos_name)) + std::string(lock_name), wait);
}

std::unique_ptr<HeldLock> DosFileLocks::lock_in(std::string_view dos_name, const PinnedFile& pinned,
                                                std::string_view lock_name,
                                                std::chrono::milliseconds wait) {
  const PinnedPlace* place = pinned.place();
  if (place == nullptr) throw IoError(IoFailure::PathFileAccessError, std::string(dos_name));
  return lock_file_at(directory_of(place->full) + std::string(lock_name), wait);
}

std::unique_ptr<HeldLock> DosFileLocks::lock_file_at(const std::string& lock_file,
                                                     std::chrono::milliseconds wait) {
  DosHandle file = open_lock_file(lock_file, lock_file);
  const std::uint32_t ticks = ticks_for(wait);
  const std::uint32_t start = dos::bios_ticks();
  for (;;) {
    const unsigned error = try_lock_(file.get());
    if (error == 0) return std::make_unique<DosHeldLock>(std::move(file), true);
    if (error == dos::kInvalidFunction) {
      // No SHARE: one program at a time, and the open lock file stands for the lock.
      return std::make_unique<DosHeldLock>(std::move(file), false);
    }
    if (error != dos::kLockViolation && error != dos::kSharingViolation) {
      throw dos_error(error, lock_file);
    }
    if (ticks_since(start, dos::bios_ticks()) >= ticks) return nullptr;
    // The next try at the next tick; meanwhile the other programs have the processor.
    const std::uint32_t tick = dos::bios_ticks();
    while (dos::bios_ticks() == tick) dos::give_time_slice();
  }
}

std::unique_ptr<FileLocks> make_host_file_locks(const HostMap&) {
  return std::make_unique<DosFileLocks>();
}

}  // namespace hopgate
