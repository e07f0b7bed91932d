#include "host/windows/windows_path.h"

#include <windows.h>

#include <array>
#include <cctype>

#include "host/io_failure.h"
#include "host/windows/handle_io.h"
#include "host/windows/oem_name.h"
#include "host/windows/windows_error.h"

namespace hopgate {

namespace {

// Whether the last name of `dos_name` is one that Windows keeps for a device in every
// directory (CON, NUL, COM1, ...), with or without an extension: such a name opens the device.
bool names_a_device(std::string_view dos_name) {
  std::string_view last = dos_name.substr(dos_name.find_last_of("\\/:") + 1);
  last = last.substr(0, last.find('.'));
  while (!last.empty() && last.back() == ' ') last.remove_suffix(1);
  std::string upper;
  for (char c : last)
    upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  constexpr std::array<std::string_view, 6> kDevices = {"CON", "PRN",    "AUX",
                                                        "NUL", "CONIN$", "CONOUT$"};
  for (std::string_view device : kDevices) {
    if (upper == device) return true;
  }
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '1' && upper[3] <= '9';
}

}  // namespace

void check_dos_name(std::string_view dos_name) {
  const std::string subject(dos_name);
  if (dos_name.empty()) throw IoError(IoFailure::BadFileName, subject);
  for (char c : dos_name) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F ||
        std::string_view("\"*?<>|").find(c) != std::string_view::npos) {
      throw IoError(IoFailure::BadFileName, subject);
    }
  }
  // A colon other than a drive's would name a data stream of a file, not a file.
  const std::size_t colon = dos_name.find(':');
  if (colon != std::string_view::npos &&
      (colon != 1 || std::isalpha(static_cast<unsigned char>(dos_name[0])) == 0 ||
       dos_name.find(':', 2) != std::string_view::npos)) {
    throw IoError(IoFailure::BadFileName, subject);
  }
  const char last = dos_name.back();
  const bool drive_alone = dos_name.size() == 2 &&
                           std::isalpha(static_cast<unsigned char>(dos_name[0])) != 0 &&
                           dos_name[1] == ':';
  if (last == '\\' || last == '/' || drive_alone || names_a_device(dos_name)) {
    throw IoError(IoFailure::PathFileAccessError, subject);
  }
}

std::wstring native_path(std::string_view dos_name) {
  check_dos_name(dos_name);
  std::wstring path = wide_from_oem(dos_name);
  // Past MAX_PATH (260) only the \\?\ form of a full name reaches a file; the temporary
  // name of a replacement adds to the name, so the form is taken well before.
  constexpr std::size_t kLongName = 200;
  if (path.size() < kLongName || path.starts_with(L"\\\\")) return path;
  const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  full.resize(::GetFullPathNameW(path.c_str(), size, full.data(), nullptr));
  for (wchar_t& c : full) {
    if (c == L'/') c = L'\\';
  }
  return L"\\\\?\\" + full;
}

unsigned long path_attributes(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str());
}

bool is_directory(unsigned long attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The path of the file that a link at `path` leads to; `path` itself when it is no link.
// A link stays a link: the file it points to is the one replaced.
std::wstring final_target(const std::wstring& path, unsigned long attributes,
                          const std::string& name) {
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return path;
  }
  OwnedHandle file(::CreateFileW(path.c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) throw last_windows_error(Win32Context::File, name);
  std::wstring real(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size =
        ::GetFinalPathNameByHandleW(file.get(), real.data(), static_cast<DWORD>(real.size()), 0);
    if (size == 0) throw last_windows_error(Win32Context::File, name);
    if (size < real.size()) {
      real.resize(size);
      return real;
    }
    real.resize(size + 1);
  }
}

}  // namespace hopgate
