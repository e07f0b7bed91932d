// Locks beside a file, held with LockFileEx: the system lets go of them when the process
// ends, however it ends. A waiter queues its request with the system, which grants it the
// moment the holder lets go; the wait for it is bounded by waiting on its event.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "host/file_lock.h"
#include "host/file_operations.h"
#include "host/windows/handle_io.h"
#include "host/windows/oem_name.h"
#include "host/windows/windows_error.h"
#include "host/windows/windows_path.h"
#include "host/windows/windows_pinned_place.h"

namespace hopgate {
namespace {

// How long one wait on the queued request lasts before the lock is also tried at once. On
// Windows the request's event ends the wait the moment the lock is granted; Wine takes the
// request of a handle opened for overlapped I/O but never grants it (its lock wait is
// synchronous only), so there the tries between the waits take the lock.
constexpr DWORD kSliceMs = 10;

// Takes the exclusive lock on the first byte of `file`, waiting at most until `deadline`.
// Gives whether it was had; raises the failure of a lock that cannot be taken at all.
bool take_lock(HANDLE file, std::chrono::steady_clock::time_point deadline,
               const std::string& subject) {
  const auto try_now = [&] {
    OVERLAPPED at{};
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      return true;
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
      throw windows_error(error, Win32Context::File, subject);
    }
    return false;
  };
  if (try_now()) return true;
  if (std::chrono::steady_clock::now() >= deadline) return false;

  OwnedHandle granted(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!granted.valid()) throw windows_error(::GetLastError(), Win32Context::File, subject);
  OVERLAPPED request{};
  request.hEvent = granted.get();
  if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &request)) return true;
  DWORD error = ::GetLastError();
  if (error != ERROR_IO_PENDING) throw windows_error(error, Win32Context::File, subject);
  bool had = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const DWORD slice =
        static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, kSliceMs));
    if (::WaitForSingleObject(granted.get(), slice) == WAIT_OBJECT_0) break;
    if (try_now()) {
      had = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
  }
  // The queued request is done with: granted, or cancelled here. When the system has no such
  // request (Wine), there is nothing to wait for.
  DWORD count = 0;
  if (!::CancelIoEx(file, &request) && ::GetLastError() == ERROR_NOT_FOUND &&
      ::WaitForSingleObject(granted.get(), 0) != WAIT_OBJECT_0) {
    return had;
  }
  if (::GetOverlappedResult(file, &request, &count, TRUE)) return true;
  error = ::GetLastError();
  if (error == ERROR_OPERATION_ABORTED) return had;
  throw windows_error(error, Win32Context::File, subject);
}

class WindowsHeldLock : public HeldLock {
 public:
  explicit WindowsHeldLock(HANDLE file) : file_(file) {}
  ~WindowsHeldLock() override {
    OVERLAPPED at{};
    ::UnlockFileEx(file_.get(), 0, 1, 0, &at);
  }
  WindowsHeldLock(const WindowsHeldLock&) = delete;
  WindowsHeldLock& operator=(const WindowsHeldLock&) = delete;

 private:
  OwnedHandle file_;
};

// The directory part of `path`, with its separator: empty for a plain name.
std::wstring directory_of(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"\\/:");
  return separator == std::wstring::npos ? L"" : path.substr(0, separator + 1);
}

// Takes the lock kept in the file `lock_path`, failures named by `subject`.
std::unique_ptr<HeldLock> lock_file_at(const std::wstring& lock_path, const std::string& subject,
                                       std::chrono::milliseconds wait) {
  // OPEN_REPARSE_POINT: a link planted in the lock's place is looked at, never followed.
  OwnedHandle file(::CreateFileW(
      lock_path.c_str(), GENERIC_READ | GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_OVERLAPPED, nullptr));
  if (!file.valid()) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_ACCESS_DENIED && is_directory(path_attributes(lock_path))) {
      throw IoError(IoFailure::PathFileAccessError, subject);
    }
    throw windows_error(error, Win32Context::File, subject);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(file.get()) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    throw IoError(IoFailure::PathFileAccessError, subject);
  }
  if (!take_lock(file.get(), std::chrono::steady_clock::now() + wait, subject)) return nullptr;
  return std::make_unique<WindowsHeldLock>(file.release());
}

// Who may open the lock file here is what its directory hands down to it: the sysop's
// permissions on the log's directory decide that, not a file mode of the log's.
class WindowsFileLocks : public FileLocks {
 public:
  std::unique_ptr<HeldLock> lock_beside(std::string_view dos_name, std::string_view lock_name,
                                        std::chrono::milliseconds wait) override {
    const std::wstring path = native_path(dos_name);
    // Failures name the file whose update the lock guards, as the setup names it.
    const std::string subject(dos_name);
    const std::wstring target = final_target(path, path_attributes(path), subject);
    return lock_file_at(directory_of(target) + wide_from_oem(lock_name), subject, wait);
  }

  std::unique_ptr<HeldLock> lock_in(std::string_view dos_name, const PinnedFile& pinned,
                                    std::string_view lock_name,
                                    std::chrono::milliseconds wait) override {
    const std::string subject(dos_name);
    const PinnedPlace* place = pinned.place();
    if (place == nullptr) throw IoError(IoFailure::PathFileAccessError, subject);
    return lock_file_at(directory_of(place->target) + wide_from_oem(lock_name), subject, wait);
  }
};

}  // namespace

// No host map on Windows (host_takes_map): the drives are the system's own.
std::unique_ptr<FileLocks> make_host_file_locks(const HostMap&) {
  return std::make_unique<WindowsFileLocks>();
}

}  // namespace hopgate
