#include "host/windows/handle_io.h"

#include <algorithm>

namespace hopgate {
namespace {

constexpr std::size_t kMaxPiece = std::size_t{1} << 30;

}  // namespace

std::size_t read_some(HANDLE handle, char* buffer, std::size_t size, Win32Context context,
                      const std::string& subject) {
  DWORD count = 0;
  const auto piece = static_cast<DWORD>(std::min(size, kMaxPiece));
  if (!::ReadFile(handle, buffer, piece, &count, nullptr)) {
    const DWORD error = ::GetLastError();
    // A pipe whose writer has gone has simply ended.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    throw windows_error(error, context, subject);
  }
  return count;
}

void write_all(HANDLE handle, std::string_view bytes, Win32Context context,
               const std::string& subject) {
  while (!bytes.empty()) {
    DWORD count = 0;
    const auto piece = static_cast<DWORD>(std::min(bytes.size(), kMaxPiece));
    if (!::WriteFile(handle, bytes.data(), piece, &count, nullptr)) {
      throw last_windows_error(context, subject);
    }
    // A write that stores nothing and reports no fault would loop forever.
    if (count == 0) throw windows_error(ERROR_WRITE_FAULT, context, subject);
    bytes.remove_prefix(count);
  }
}

}  // namespace hopgate
