#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/io_failure.h"
#include "host/file_system.h"

namespace hopgate::testing {

// Files held in memory, for the core's unit tests. Names are kept as given and matched
// exactly. Records every open in `log` ("read NAME", "create NAME"), the size asked of every
// read in `read_sizes`, and fails on request.
class MemoryFileSystem : public FileSystem {
 public:
  std::map<std::string, std::string> files;
  std::vector<std::string> log;
  std::vector<std::size_t> read_sizes;

  // The next open of `name` (read or create) raises `failure`.
  void fail_open(const std::string& name, IoFailure failure) { open_failures_[name] = failure; }
  // Writes to `name` raise `failure` once `after_bytes` bytes have been taken.
  void fail_write(const std::string& name, IoFailure failure, std::size_t after_bytes);

  std::unique_ptr<ByteSource> open_read(std::string_view dos_name) override;
  std::unique_ptr<ByteSink> create(std::string_view dos_name) override;

 private:
  struct WriteFailure {
    IoFailure failure;
    std::size_t after_bytes;
  };
  void check_open(const std::string& name);

  std::map<std::string, IoFailure> open_failures_;
  std::map<std::string, WriteFailure> write_failures_;
};

}  // namespace hopgate::testing
