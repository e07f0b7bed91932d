// Locks beside a file, held with LockFileEx: the system lets go of them when the process
// ends, however it ends.
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "host/file_lock.h"
#include "host/windows/handle_io.h"
#include "host/windows/oem_name.h"
#include "host/windows/windows_error.h"
#include "host/windows/windows_path.h"

namespace hopgate {
namespace {

constexpr std::chrono::milliseconds kRetry(10);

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

class WindowsFileLocks : public FileLocks {
 public:
  std::unique_ptr<HeldLock> lock_beside(std::string_view dos_name, std::string_view lock_name,
                                        std::chrono::milliseconds wait) override {
    const std::wstring path = native_path(dos_name);
    // Failures name the file whose update the lock guards, as the setup names it.
    const std::string subject(dos_name);
    const std::wstring target = final_target(path, path_attributes(path), subject);
    const std::wstring lock_path = directory_of(target) + wide_from_oem(lock_name);
    // OPEN_REPARSE_POINT: a link planted in the lock's place is looked at, never followed.
    OwnedHandle file(::CreateFileW(lock_path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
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
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      OVERLAPPED at{};
      if (::LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                       &at)) {
        return std::make_unique<WindowsHeldLock>(file.release());
      }
      const DWORD error = ::GetLastError();
      if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
        throw windows_error(error, Win32Context::File, subject);
      }
      if (std::chrono::steady_clock::now() >= deadline) return nullptr;
      ::Sleep(static_cast<DWORD>(kRetry.count()));
    }
  }
};

}  // namespace

// No host map on Windows (host_takes_map): the drives are the system's own.
std::unique_ptr<FileLocks> make_host_file_locks(const HostMap&) {
  return std::make_unique<WindowsFileLocks>();
}

}  // namespace hopgate
