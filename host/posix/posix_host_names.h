#pragma once

#include "host/host_names.h"

namespace hopgate {

// DOS-style names as dos_path.h finds them, from the current directory; designations as
// serial_device_path gives them.
class PosixHostNames : public HostNames {
 public:
  std::optional<std::string> file_path(std::string_view dos_name) override;
  std::optional<std::string> device_path(std::string_view designation) override;
};

}  // namespace hopgate
