// What the setup's names lead to on DOS, for the sysop's messages: the full DOS name.
#include "host/dos/dos_calls.h"
#include "host/dos/dos_path.h"
#include "host/dos/dos_serial_port.h"
#include "host/host_names.h"
#include "host/io_failure.h"

namespace hopgate {
namespace {

class DosHostNames : public HostNames {
 public:
  std::optional<std::string> file_path(std::string_view dos_name) override {
    std::string name;
    try {
      name = checked_dos_name(dos_name);
    } catch (const IoError& e) {
      if (e.failure() == IoFailure::BadFileName) return std::nullopt;
      // A directory's form or a device's name still has a full name to show.
      name = std::string(dos_name);
      for (char& c : name) {
        if (c == '/') c = '\\';
      }
    }
    std::string full;
    if (dos::true_name(name, full) != 0) return std::nullopt;
    return full;
  }

  std::optional<std::string> device_path(std::string_view designation) override {
    if (!com_port_number(designation)) return std::nullopt;
    return std::string(designation);
  }
};

}  // namespace

std::unique_ptr<HostNames> make_host_names(const HostMap&) {
  return std::make_unique<DosHostNames>();
}

}  // namespace hopgate
