#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "host/windows/windows_error.h"

namespace hopgate {

// Owns one Win32 handle and closes it when it goes.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() { reset(); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  // Gives the handle up without closing it.
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }
  void reset() {
    if (valid()) ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Reads up to `size` bytes; 0 at the end. Raises the IoError for the failure in `context`.
std::size_t read_some(HANDLE handle, char* buffer, std::size_t size, Win32Context context,
                      const std::string& subject);

// Writes all of `bytes`, in pieces when they are large.
void write_all(HANDLE handle, std::string_view bytes, Win32Context context,
               const std::string& subject);

}  // namespace hopgate
