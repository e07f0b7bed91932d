// The checks of hopgat --check on DOS: nothing is sent, written or changed.
#include <string>

#include "host/dos/dos_calls.h"
#include "host/dos/dos_error.h"
#include "host/dos/dos_file.h"
#include "host/dos/dos_path.h"
#include "host/dos/dos_serial_port.h"
#include "host/io_failure.h"
#include "host/port_error.h"
#include "host/setup_probe.h"

namespace hopgate {
namespace {

// A port's 16-bit I/O base as four hex digits and "h" (03F8h). Made here rather than by
// printf, which the DOS programs need for nothing else.
std::string io_base_text(unsigned base) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(base >> shift) & 0xFu];
  return text + "h";
}

class DosSetupProbe : public SetupProbe {
 public:
  DosSetupProbe() : ports_(make_port_driver_kinds()) {}

  void check_speed(long bits_per_second, std::string_view designation) override {
    const std::optional<int> number = com_port_number(designation);
    PortRequest request{std::string(designation), number.value_or(0), bits_per_second};
    if (number) {
      if (PortDriverKind* kind = ports_.kind_for(designation, bits_per_second)) {
        kind->check_speed(request);
        return;
      }
    }
    // Without a port that answers, the speed the UART can take.
    make_uart_driver_kind()->check_speed(request);
  }

  void check_port(std::string_view designation) override { serving(designation); }

  // The first way that serves the port, as a run takes it.
  std::string port_route(std::string_view designation) override {
    const PortDriverKind& kind = serving(designation);
    if (kind.name() != "UART") return "through its " + std::string(kind.name());
    return "through the UART at " + io_base_text(dos::bios_com_base(*com_port_number(designation)));
  }

  void check_directory_writable(std::string_view dos_name) override {
    const std::string subject(dos_name);
    if (!directory_present(directory_of(full_dos_name(dos_name)), subject)) {
      throw IoError(IoFailure::PathNotFound, subject);
    }
    // DOS has no right to add a file to a directory (its read-only attribute does not keep
    // files out) that could be asked without making one: a network drive that refuses is
    // told by the run's own failure.
  }

  bool locks_keep_nodes_apart(std::string_view dos_name) override {
    std::string full;
    try {
      full = full_dos_name(dos_name);
    } catch (const IoError&) {
      return true;  // no name to look at: the log's own check tells what is wrong with it
    }
    // A lock tried on the log itself, where it is there, answers for its very drive: DOS
    // refuses it as an invalid function where nothing keeps locks. It is let go at once, and
    // the file is only opened for reading.
    int raw = -1;
    if (dos::open_file(full, dos::kOpenRead | dos::kDenyNone, raw) == 0) {
      const DosHandle log(raw);
      const unsigned error = dos::lock_region(log.get(), 0, 1);
      if (error == 0) dos::unlock_region(log.get(), 0, 1);
      return error != dos::kInvalidFunction;
    }
    return dos::share_loaded() || dos::drive_is_remote(full[0]);
  }

 private:
  // The way that serves the port of `designation`; "no such device" where none does.
  PortDriverKind& serving(std::string_view designation) {
    PortDriverKind* kind = ports_.kind_for(designation, 0);
    if (kind == nullptr) {
      throw PortError(IoFailure::DeviceUnavailable, std::string(designation),
                      PortFault::NoSuchDevice);
    }
    return *kind;
  }

  DosSerialPorts ports_;
};

}  // namespace

std::unique_ptr<SetupProbe> make_host_setup_probe(const HostMap&) {
  return std::make_unique<DosSetupProbe>();
}

}  // namespace hopgate
