// The real platform objects of a DOS host.
#include "host/clock.h"
#include "host/console.h"
#include "host/dos/dos_file_system.h"
#include "host/dos/replacement_steps.h"
#include "host/file_operations.h"
#include "host/file_system.h"

namespace hopgate {

// Drives and ports are the system's own here: this host takes no map, so the map the
// factories are given is always empty, and is not used.

std::unique_ptr<FileSystem> make_host_file_system(const HostMap&) {
  return std::make_unique<DosFileSystem>(make_replacement_steps());
}

std::unique_ptr<FileOperations> make_host_file_operations(const HostMap&) {
  return std::make_unique<DosFileSystem>(make_replacement_steps());
}

}  // namespace hopgate
