#include "host/windows/windows_file_open.h"

#include <string>

#include "host/windows/windows_error.h"
#include "host/windows/windows_path.h"

namespace hopgate {

HANDLE open_disk_file(std::string_view dos_name, FileOpen how) {
  const std::string subject(dos_name);
  const std::wstring path = native_path(dos_name);
  const bool read = how == FileOpen::Read;
  HANDLE handle =
      ::CreateFileW(path.c_str(), read ? GENERIC_READ : GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    read ? OPEN_EXISTING : CREATE_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | (read ? FILE_FLAG_SEQUENTIAL_SCAN : 0), nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const unsigned long error = ::GetLastError();
    // A directory never opens as a file (it is refused as access denied): it is looked at only
    // then, so that the file a name means is found by one open.
    if (is_directory(path_attributes(path))) throw NotARegularFile(subject, NotAFile::Directory);
    throw windows_error(error, Win32Context::File, subject);
  }
  // A reserved name (CON, NUL, AUX, COM1) opens a device, and \\.\pipe\ names a pipe: neither
  // is a file of the board.
  const DWORD type = ::GetFileType(handle);
  if (type != FILE_TYPE_DISK) {
    DWORD console_mode = 0;
    const NotAFile kind = type == FILE_TYPE_PIPE                         ? NotAFile::Fifo
                          : type != FILE_TYPE_CHAR                       ? NotAFile::Other
                          : ::GetConsoleMode(handle, &console_mode) != 0 ? NotAFile::Terminal
                                                                         : NotAFile::Device;
    ::CloseHandle(handle);
    throw NotARegularFile(subject, kind);
  }
  return handle;
}

}  // namespace hopgate
