// The checks of hopgat --check on a Windows host: nothing is sent, written or changed.
#include <windows.h>
// After windows.h, which it needs.
#include <winioctl.h>

#include <climits>
#include <optional>
#include <string>
#include <string_view>

#include "host/io_failure.h"
#include "host/setup_probe.h"
#include "host/windows/handle_io.h"
#include "host/windows/oem_name.h"
#include "host/windows/windows_error.h"
#include "host/windows/windows_path.h"
#include "host/windows/windows_serial_port.h"

namespace hopgate {
namespace {

// The serial driver's requests for the speed alone, as the driver kit's ntddser.h has them.
constexpr DWORD kSetBaudRate =
    CTL_CODE(FILE_DEVICE_SERIAL_PORT, 1, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD kGetBaudRate =
    CTL_CODE(FILE_DEVICE_SERIAL_PORT, 20, METHOD_BUFFERED, FILE_ANY_ACCESS);
struct SerialBaudRate {
  ULONG bits_per_second;
};

// Gets or sets the speed of an open port.
bool baud_rate_request(HANDLE port, DWORD request, SerialBaudRate& rate) {
  const bool get = request == kGetBaudRate;
  DWORD returned = 0;
  return ::DeviceIoControl(port, request, get ? nullptr : &rate, get ? 0 : sizeof rate,
                           get ? &rate : nullptr, get ? sizeof rate : 0, &returned, nullptr) != 0;
}

class WindowsSetupProbe : public SetupProbe {
 public:
  // A serial driver says which speeds it takes only once a port is open: the speed is set on
  // the port the run will use, read back, and the speed it had put back. The speed alone is
  // asked for, not a whole new state (SetCommState), which would set the rest of the line as
  // well. Without a port that opens, only what no port can take is refused, as the door's
  // open refuses it; check_port names what is wrong with the port.
  void check_speed(long bits_per_second, std::string_view designation) override {
    const std::string speed = std::to_string(bits_per_second);
    if (bits_per_second <= 0 || bits_per_second > INT_MAX / 10) {
      throw IoError(IoFailure::IllegalFunctionCall, speed);
    }
    const std::optional<std::string> path = serial_device_path(designation);
    if (designation.empty() || !path) return;
    OwnedHandle port(::CreateFileW(wide_from_oem(*path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                   nullptr, OPEN_EXISTING, 0, nullptr));
    SerialBaudRate before{};
    if (!port.valid() || ::GetFileType(port.get()) != FILE_TYPE_CHAR ||
        !baud_rate_request(port.get(), kGetBaudRate, before)) {
      return;
    }
    SerialBaudRate trial{static_cast<ULONG>(bits_per_second)};
    const bool set = baud_rate_request(port.get(), kSetBaudRate, trial);
    // A driver may take a speed it cannot run at and keep another: the speed is read back.
    SerialBaudRate got{};
    const bool took = set && baud_rate_request(port.get(), kGetBaudRate, got) &&
                      got.bits_per_second == trial.bits_per_second;
    if (set && !baud_rate_request(port.get(), kSetBaudRate, before)) {
      throw last_windows_error(Win32Context::SerialPort, std::string(designation));
    }
    if (!took) throw IoError(IoFailure::IllegalFunctionCall, speed);
  }

  void check_port(std::string_view designation) override {
    const std::string name(designation);
    const std::optional<std::string> path = serial_device_path(designation);
    if (!path) throw IoError(IoFailure::DeviceUnavailable, name);
    OwnedHandle port(::CreateFileW(wide_from_oem(*path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                   nullptr, OPEN_EXISTING, 0, nullptr));
    if (!port.valid()) throw_last_port_error(name);
    DCB current{};
    current.DCBlength = sizeof(DCB);
    if (::GetFileType(port.get()) != FILE_TYPE_CHAR || !::GetCommState(port.get(), &current)) {
      throw PortError(IoFailure::DeviceUnavailable, name, PortFault::NotATerminal);
    }
    // The close lowers DTR, as every close of a Windows port does (see the README).
  }

  void check_directory_writable(std::string_view dos_name) override {
    const std::string name(dos_name);
    const std::wstring path = native_path(dos_name);
    const std::size_t separator = path.find_last_of(L"\\/:");
    std::wstring directory = separator == std::wstring::npos ? L"." : path.substr(0, separator + 1);
    if (directory.empty()) directory = L".";
    const DWORD attributes = path_attributes(directory);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = ::GetLastError();
      throw windows_error(error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error,
                          Win32Context::File, name);
    }
    if (!is_directory(attributes)) throw IoError(IoFailure::PathNotFound, name);
    // Whether this process may add a file there, asked of the directory itself.
    OwnedHandle handle(::CreateFileW(directory.c_str(), FILE_ADD_FILE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.valid()) throw last_windows_error(Win32Context::File, name);
  }
};

}  // namespace

std::unique_ptr<SetupProbe> make_host_setup_probe() {
  return std::make_unique<WindowsSetupProbe>();
}

}  // namespace hopgate
