#pragma once

#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace hopgate {

// PCBoard's names for this host's things, as the sysop's map file gives them: a serial port
// COMn to the device that stands for it, a drive letter to the host directory that stands for
// that drive's root. A name without an entry keeps the host's own rule for it.
struct HostMap {
  std::string file;                    // the map file read, as named; empty when none was
  std::map<int, std::string> ports;    // COMn by its number n -> the device's host path
  std::map<char, std::string> drives;  // drive letter, in capitals -> the directory's host path

  // The device that COM port `number` stands for; nothing without an entry.
  std::optional<std::string> port(int number) const {
    const auto found = ports.find(number);
    if (found == ports.end()) return std::nullopt;
    return found->second;
  }
  // The directory that drive `letter` (either case) stands for; nothing without an entry.
  std::optional<std::string> drive(char letter) const {
    const auto found =
        drives.find(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
    if (found == drives.end()) return std::nullopt;
    return found->second;
  }
};

// Whether this host takes a map at all. Where drives and ports are the system's own (Windows)
// it does not: there is no default map, and a map named on the command line is refused.
bool host_takes_map();

// The map file read when none is named: on POSIX hopgate/hopgate.map in the configuration
// directory of the prefix the build was configured for (/etc/hopgate/hopgate.map for the /usr
// of the package, /usr/local/etc/hopgate/hopgate.map for /usr/local); empty where the host
// takes no map.
std::string_view default_host_map_file();

// The map for this run: the file `named` (a host path, as given on the command line) or, with
// nothing named, the default map file when there is one; an empty map when no file is named
// and the default one is not there. Every read is bounded (kHostMapSizeLimit). Raises IoError
// naming the file: FileNotFound for a named file that is not there, PermissionDenied,
// PathFileAccessError for a directory, device or FIFO, the failure of reading it, and
// HostMapFault for a line that is neither form or a name given twice (host/host_map_file.h).
// Where the host takes no map a named one raises IllegalFunctionCall.
HostMap load_host_map(const std::optional<std::string>& named);

}  // namespace hopgate
