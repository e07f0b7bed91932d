#pragma once

#include "host/file_operations.h"
#include "host/file_system.h"

namespace hopgate {

// Files on this host through the wide Win32 API, by DOS names as the board's files hold them
// (code page 437 bytes). Output is buffered and written on close. Files are opened so that
// another node may read, replace or remove them meanwhile, as on POSIX. Only files on a disk
// are taken: a name that opens a device (CON, NUL, COM1) or a pipe is refused.
class WindowsFileSystem : public FileSystem, public FileOperations {
 public:
  std::unique_ptr<ByteSource> open_read(std::string_view dos_name) override;
  std::unique_ptr<ByteSink> create(std::string_view dos_name) override;

  std::unique_ptr<FileReplacement> replace(std::string_view dos_name) override;
  std::unique_ptr<KeptFile> keep(std::string_view dos_name) override;
  std::unique_ptr<PinnedFile> pin(std::string_view dos_name) override;
  void remove(std::string_view dos_name) override;
  void leave_mark(std::string_view dos_name, std::string_view bytes) override;
};

}  // namespace hopgate
