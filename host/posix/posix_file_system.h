#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "host/file_operations.h"
#include "host/file_system.h"
#include "host/host_map.h"

namespace hopgate {

// Files on this host, found by DOS-style names (see dos_path.h). Output is buffered and
// written on close. Whole-file replacements (posix_file_operations.cpp) use the kernel's copy
// between files where it has one.
class PosixFileSystem : public FileSystem, public FileOperations {
 public:
  // `random_word` gives the random part of each temporary's name; empty, the kernel's random
  // numbers. (A test gives names of its choosing, to meet a name that is taken.)
  explicit PosixFileSystem(std::function<std::uint32_t()> random_word = {})
      : random_word_(std::move(random_word)) {}
  // DOS-style names through the host map's drives.
  explicit PosixFileSystem(HostMap map) : map_(std::move(map)) {}
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  std::unique_ptr<ByteSource> open_read(std::string_view dos_name) override;
  std::unique_ptr<ByteSink> create(std::string_view dos_name) override;

  std::unique_ptr<FileReplacement> replace(std::string_view dos_name) override;
  std::unique_ptr<KeptFile> keep(std::string_view dos_name) override;
  std::unique_ptr<PinnedFile> pin(std::string_view dos_name) override;
  void remove(std::string_view dos_name) override;
  void leave_mark(std::string_view dos_name, std::string_view bytes) override;

 private:
  HostMap map_;
  std::function<std::uint32_t()> random_word_;
};

}  // namespace hopgate
