// What a name leads to on a Windows host.
#include <windows.h>

#include <cwctype>

#include "host/file_facts.h"
#include "host/windows/handle_io.h"
#include "host/windows/oem_name.h"
#include "host/windows/windows_error.h"
#include "host/windows/windows_file_identity.h"
#include "host/windows/windows_path.h"

namespace hopgate {

std::string file_identity(const BY_HANDLE_FILE_INFORMATION& info) {
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined. High
  // 1 and low 5 give 4294967301.
  const unsigned long long index =
      (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return "file:" + std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(index);
}

std::string missing_file_identity(const std::wstring& path) {
  // Without a buffer the size counts the closing null; the second call's result does not, so the
  // resize drops it. For C:\A.TXT that is 9, then 8.
  const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return {};
  std::wstring full(size, L'\0');
  const DWORD got = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  full.resize(got);
  // Upper case makes two spellings of one name compare equal.
  for (wchar_t& c : full) c = static_cast<wchar_t>(std::towupper(c));
  return "name:" + oem_from_wide(full);
}

namespace {

// The last name of `path`, in the board's code page.
std::string last_name(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"\\/:");
  return oem_from_wide(separator == std::wstring::npos ? path : path.substr(separator + 1));
}

// The last name of the file open as `file`, after every link to it.
std::string final_name_of(HANDLE file, const std::wstring& path) {
  std::wstring real(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size =
        ::GetFinalPathNameByHandleW(file, real.data(), static_cast<DWORD>(real.size()), 0);
    if (size == 0) return last_name(path);
    if (size < real.size()) {
      real.resize(size);
      return last_name(real);
    }
    real.resize(size + 1);
  }
}

// Links are followed here whoever made them: making a symbolic link on Windows takes a
// privilege of its own (administrators, or developer mode), and a junction leads only to a
// directory, where the file's own last name still tells which file it is.
class WindowsFileInspector : public FileInspector {
 public:
  FileFacts inspect(std::string_view dos_name) override {
    const std::string subject(dos_name);
    try {
      check_dos_name(dos_name);
    } catch (const IoError& e) {
      // A device name or a directory's form is a fact about the name, not a bad name.
      if (e.failure() != IoFailure::PathFileAccessError) throw;
    }
    const std::wstring path = wide_from_oem(dos_name);
    OwnedHandle file(::CreateFileW(path.c_str(), 0,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_FILE_NOT_FOUND)
        return FileFacts{FileKind::Missing, missing_file_identity(path), last_name(path)};
      if (error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_DRIVE) return FileFacts{};
      // A link whose target is gone.
      if (error == ERROR_CANT_RESOLVE_FILENAME) return FileFacts{FileKind::BrokenLink, {}};
      throw windows_error(error, Win32Context::File, subject);
    }
    switch (::GetFileType(file.get())) {
      case FILE_TYPE_CHAR:
        return FileFacts{FileKind::Device, missing_file_identity(path)};
      case FILE_TYPE_PIPE:
        return FileFacts{FileKind::Fifo, missing_file_identity(path)};
      case FILE_TYPE_DISK:
        break;
      default:
        return FileFacts{FileKind::Other, missing_file_identity(path)};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.get(), &info)) {
      throw last_windows_error(Win32Context::File, subject);
    }
    const FileKind kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                              ? FileKind::Directory
                              : FileKind::Regular;
    return FileFacts{kind, file_identity(info), final_name_of(file.get(), path)};
  }
};

}  // namespace

// No host map on Windows (host_takes_map): the drives are the system's own.
std::unique_ptr<FileInspector> make_host_file_inspector(const HostMap&) {
  return std::make_unique<WindowsFileInspector>();
}

}  // namespace hopgate
