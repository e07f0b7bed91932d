#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/host_map.h"

namespace hopgate {

// What the names of the setup lead to on this host, so that a message can show the sysop the
// host's own name beside the setup's. Looks only: opens, creates and changes nothing, and
// never raises.
class HostNames {
 public:
  virtual ~HostNames() = default;
  // The full host path that the DOS-style `dos_name` leads to: the directories and file that
  // exist as they are spelt on the disk, the rest as given, so that a missing directory shows
  // where it was looked for (C:\PCB\PCBOARD.DAT is /PCB/PCBOARD.DAT here). A name without a
  // directory is in the current directory. Nothing when the name cannot be a file name.
  virtual std::optional<std::string> file_path(std::string_view dos_name) = 0;
  // The device that a serial port designation without its colon ("COM1") opens on this host;
  // nothing when it names none.
  virtual std::optional<std::string> device_path(std::string_view designation) = 0;
};

}  // namespace hopgate

namespace hopgate {

// The names of this host, through the drives and ports of `map`.
std::unique_ptr<HostNames> make_host_names(const HostMap& map);

}  // namespace hopgate
