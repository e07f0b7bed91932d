#pragma once

#include "host/setup_probe.h"

namespace hopgate {

// The probe on this host: speeds by the termios codes that PosixSerialPorts sets, ports
// opened as PosixSerialPorts opens them, directories by the effective user's access.
class PosixSetupProbe : public SetupProbe {
 public:
  void check_speed(long bits_per_second, std::string_view designation) override;
  void check_port(std::string_view designation) override;
  void check_directory_writable(std::string_view dos_name) override;
};

}  // namespace hopgate
