#pragma once

#include <utility>

#include "host/host_map.h"
#include "host/host_names.h"

namespace hopgate {

// DOS-style names as dos_path.h finds them, from the current directory; designations as
// serial_device_path gives them; both through the host map.
class PosixHostNames : public HostNames {
 public:
  PosixHostNames() = default;
  explicit PosixHostNames(HostMap map) : map_(std::move(map)) {}
  std::optional<std::string> file_path(std::string_view dos_name) override;
  std::optional<std::string> device_path(std::string_view designation) override;

 private:
  HostMap map_;
};

}  // namespace hopgate
