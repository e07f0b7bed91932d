#pragma once

#include <utility>

#include "host/file_facts.h"
#include "host/host_map.h"

namespace hopgate {

// Names on this host looked at with lstat and stat, found by DOS-style names (dos_path.h).
class PosixFileInspector : public FileInspector {
 public:
  PosixFileInspector() = default;
  explicit PosixFileInspector(HostMap map) : map_(std::move(map)) {}
  FileFacts inspect(std::string_view dos_name) override;

 private:
  HostMap map_;
};

}  // namespace hopgate
