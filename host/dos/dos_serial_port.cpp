#include "host/dos/dos_serial_port.h"

#include <cctype>
#include <string>

#include "host/dos/dos_calls.h"
#include "host/io_failure.h"
#include "host/port_error.h"

namespace hopgate {
namespace {

class DosPortSink : public ByteSink {
 public:
  DosPortSink(std::unique_ptr<PortDriver> driver, long speed)
      : driver_(std::move(driver)), speed_(speed) {}

  void write(std::string_view bytes) override {
    driver_->write(bytes, write_deadline(dos::bios_ticks(), bytes.size(), speed_));
  }

  void close() override {
    std::unique_ptr<PortDriver> driver = std::move(driver_);
    driver->drain(write_deadline(dos::bios_ticks(), 16, speed_));
  }

 private:
  std::unique_ptr<PortDriver> driver_;
  long speed_;
};

PortRequest request_for(std::string_view designation, long speed) {
  const std::string name(designation);
  const std::optional<int> number = com_port_number(designation);
  if (!number) throw PortError(IoFailure::DeviceUnavailable, name, PortFault::NoSuchDevice);
  return PortRequest{name, *number, speed};
}

}  // namespace

std::optional<int> com_port_number(std::string_view designation) {
  if (designation.size() != 4) return std::nullopt;
  for (std::size_t i = 0; i < 3; ++i) {
    if (std::toupper(static_cast<unsigned char>(designation[i])) != "COM"[i]) return std::nullopt;
  }
  if (designation[3] < '1' || designation[3] > '4') return std::nullopt;
  return designation[3] - '0';
}

PortDriverKind* DosSerialPorts::kind_for(std::string_view designation, long speed) {
  return kind_serving(request_for(designation, speed));
}

PortDriverKind* DosSerialPorts::kind_serving(const PortRequest& request) {
  for (const auto& kind : kinds_) {
    if (kind->serves(request)) return kind.get();
  }
  return nullptr;
}

std::unique_ptr<IoError> DosSerialPorts::absent_port(const SerialLine& line) {
  if (com_port_number(line.designation) && kind_for(line.designation, line.speed) != nullptr) {
    return nullptr;
  }
  return std::make_unique<PortError>(IoFailure::DeviceUnavailable, line.designation,
                                     PortFault::NoSuchDevice);
}

std::unique_ptr<ByteSink> DosSerialPorts::open(const SerialLine& line) {
  const PortRequest request = request_for(line.designation, line.speed);
  PortDriverKind* kind = kind_serving(request);
  if (kind == nullptr) {
    throw PortError(IoFailure::DeviceUnavailable, request.designation, PortFault::NoSuchDevice);
  }
  return std::make_unique<DosPortSink>(kind->open(request), line.speed);
}

std::unique_ptr<SerialPorts> make_host_serial_ports(const HostMap&) {
  return std::make_unique<DosSerialPorts>(make_port_driver_kinds());
}

}  // namespace hopgate
