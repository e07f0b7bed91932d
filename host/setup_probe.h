#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/host_map.h"

namespace hopgate {

// Looks at what a door run will use, without using it, for a check of the setup before the
// first caller comes: nothing is sent, written or changed.
class SetupProbe {
 public:
  virtual ~SetupProbe() = default;
  // Raises IoError IllegalFunctionCall unless this host can set a serial line to
  // `bits_per_second`. `designation` names the port the speed is for, as check_port takes it,
  // or is empty when it is not known: a host whose serial driver says which speeds it takes
  // only once a port is open tries the speed on that port (set, read back, then the port's
  // state as it was; nothing sent). A port that cannot be opened is left to check_port.
  virtual void check_speed(long bits_per_second, std::string_view designation) = 0;
  // Opens the port that `designation` (without its colon: "COM1", "/dev/ttyUSB0") names, as
  // a door run opens it and without waiting for carrier, makes sure it is a terminal, and
  // closes it again: nothing is sent and its line settings stay as they were. Raises IoError
  // as SerialPorts::open does, with the same PortFault where the host can tell why:
  // DeviceUnavailable when it names no port or no terminal, DeviceIoError when the port
  // reports a fault, PermissionDenied, ...
  virtual void check_port(std::string_view designation) = 0;
  // How this host reaches the port that `designation` names, found as check_port finds the
  // port, for the check to say: "through its FOSSIL driver (interrupt 14h)", "through the UART
  // at 03F8h". Empty where the host reaches every port the same way. Raises IoError as
  // check_port does.
  virtual std::string port_route(std::string_view /*designation*/) { return {}; }
  // Raises IoError unless a new file could be created in the directory of the file
  // `dos_name`: BadFileName, PathNotFound for a missing directory, PermissionDenied, ...
  // Creates nothing.
  virtual void check_directory_writable(std::string_view dos_name) = 0;

  // Whether this host's file locks keep apart the programs that update the file `dos_name`
  // from several nodes (on a network, or under a multitasker). Where it gives false, a lock is
  // had without them, which serves only where one program runs at a time. Never raises.
  virtual bool locks_keep_nodes_apart(std::string_view dos_name) {
    static_cast<void>(dos_name);
    return true;
  }
};

}  // namespace hopgate

namespace hopgate {

// The probe of this host, through the drives and ports of `map`.
std::unique_ptr<SetupProbe> make_host_setup_probe(const HostMap& map);

}  // namespace hopgate
