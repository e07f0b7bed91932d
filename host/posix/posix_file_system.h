#pragma once

#include "host/file_system.h"

namespace hopgate {

// Files on this host, found by DOS-style names (see dos_path.h). Output is buffered and
// written on close.
class PosixFileSystem : public FileSystem {
 public:
  std::unique_ptr<ByteSource> open_read(std::string_view dos_name) override;
  std::unique_ptr<ByteSink> create(std::string_view dos_name) override;
};

}  // namespace hopgate
