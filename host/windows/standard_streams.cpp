/*
 * Points each standard handle that is missing at its own handle to NUL, left open for the life of
 * the process.
 */
#include "host/standard_streams.h"

#include <windows.h>

#include <initializer_list>

namespace hopgate {

bool fill_closed_standard_streams() {
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    HANDLE handle = ::GetStdHandle(which);
    // Null means the process has no such stream, INVALID_HANDLE_VALUE that asking failed.
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
    HANDLE null_device =
        ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (null_device == INVALID_HANDLE_VALUE) return false;
    ::SetStdHandle(which, null_device);
  }
  return true;
}

}  // namespace hopgate
