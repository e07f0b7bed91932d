#include "host/windows/windows_serial_port.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <utility>

#include "host/windows/handle_io.h"
#include "host/windows/oem_name.h"
#include "host/windows/windows_error.h"

namespace hopgate {
namespace {

// Beyond the time the bytes need at the line speed, how long the output may take to leave.
constexpr unsigned long kWriteGraceMs = 3000;

// Releases the port on a path that is already failing: output not yet sent is dropped, so
// that the close cannot wait for it.
void abandon(HANDLE port) {
  ::PurgeComm(port, PURGE_TXABORT | PURGE_TXCLEAR);
  ::CloseHandle(port);
}

DCB line_settings(const DCB& current, long speed) {
  DCB dcb = current;
  dcb.DCBlength = sizeof(DCB);
  dcb.BaudRate = static_cast<DWORD>(speed);
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fOutX = FALSE;
  dcb.fInX = FALSE;
  dcb.fTXContinueOnXoff = TRUE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  return dcb;
}

bool line_took(const DCB& dcb, long speed) {
  return dcb.BaudRate == static_cast<DWORD>(speed) && dcb.ByteSize == 8 && dcb.Parity == NOPARITY &&
         dcb.StopBits == ONESTOPBIT && !dcb.fOutxCtsFlow && !dcb.fOutxDsrFlow && !dcb.fOutX &&
         !dcb.fInX;
}

void set_line(HANDLE port, long speed, const std::string& name) {
  DCB current{};
  current.DCBlength = sizeof(DCB);
  // Fails for a handle that is no serial port (a file, the console).
  if (!::GetCommState(port, &current)) throw_last_port_error(name);
  DCB wanted = line_settings(current, speed);
  if (!::SetCommState(port, &wanted)) throw_last_port_error(name);
  // A driver may take part of a request: the line is read back.
  DCB got{};
  got.DCBlength = sizeof(DCB);
  if (!::GetCommState(port, &got)) throw_last_port_error(name);
  if (!line_took(got, speed)) throw IoError(IoFailure::IllegalFunctionCall, name);
  // Output that an earlier program (or an XOFF the caller sent) suspended would hold every
  // write: with flow control off nothing may hold it, so it is resumed.
  if (!::EscapeCommFunction(port, SETXON)) throw last_windows_error(Win32Context::SerialPort, name);

  const WriteDeadline deadline = write_deadline(speed);
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;  // the door never reads; a read would not wait
  timeouts.WriteTotalTimeoutMultiplier = deadline.per_byte_ms;
  timeouts.WriteTotalTimeoutConstant = deadline.constant_ms;
  if (!::SetCommTimeouts(port, &timeouts)) {
    throw_last_port_error(name);
  }
}

class WindowsSerialSink : public ByteSink {
 public:
  WindowsSerialSink(HANDLE port, std::string name) : port_(port), name_(std::move(name)) {}
  ~WindowsSerialSink() override {
    if (port_ != INVALID_HANDLE_VALUE) abandon(port_);
  }
  WindowsSerialSink(const WindowsSerialSink&) = delete;
  WindowsSerialSink& operator=(const WindowsSerialSink&) = delete;

  // The lines of one step go out together, in one write.
  void write(std::string_view bytes) override {
    pending_ += bytes;
    if (pending_.size() >= kPendingLimit) send_pending();
  }

  void close() override {
    HANDLE port = std::exchange(port_, INVALID_HANDLE_VALUE);
    try {
      send_pending(port);
      // Waits until the driver has passed everything on to the port.
      if (!::FlushFileBuffers(port)) throw_last_port_error(name_);
    } catch (...) {
      abandon(port);
      throw;
    }
    // Windows' serial driver lowers DTR when the last handle to the port closes. A modem that
    // follows DTR then hangs up the caller; such a modem must be set to ignore DTR (AT&D0), or
    // the board must keep the port open across the door. There is no call that keeps DTR up
    // past the close.
    if (!::CloseHandle(port)) throw_last_port_error(name_);
  }

 private:
  void send_pending() { send_pending(port_); }
  void send_pending(HANDLE port) {
    std::string_view rest = pending_;
    while (!rest.empty()) {
      DWORD count = 0;
      const auto piece = static_cast<DWORD>(std::min<std::size_t>(rest.size(), kPendingLimit));
      if (!::WriteFile(port, rest.data(), piece, &count, nullptr)) {
        throw_last_port_error(name_);
      }
      // A write cut short by the write time-out: the port does not take its output.
      if (count < piece) {
        throw PortError(IoFailure::DeviceIoError, name_, PortFault::TakesNothing);
      }
      rest.remove_prefix(count);
    }
    pending_.clear();
  }

  static constexpr std::size_t kPendingLimit = 4096;

  HANDLE port_;
  std::string name_;
  std::string pending_;
};

}  // namespace

WriteDeadline write_deadline(long speed) {
  // Rounded up, so that the limit is never shorter than the time the bytes need.
  const long per_byte = (10L * 1000L + speed - 1) / speed;
  return WriteDeadline{static_cast<unsigned long>(per_byte), kWriteGraceMs};
}

std::optional<std::string> serial_device_path(std::string_view designation) {
  const std::string_view device_prefix = "\\\\.\\";
  if (designation.size() > device_prefix.size() && designation.starts_with(device_prefix)) {
    return std::string(designation);
  }
  const std::string_view prefix = "COM";
  if (designation.size() <= prefix.size() || designation.size() > prefix.size() + 3) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(designation[i])) != prefix[i]) return std::nullopt;
  }
  int number = 0;
  for (char c : designation.substr(prefix.size())) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (number < 1 || number > 255) return std::nullopt;
  return "\\\\.\\COM" + std::to_string(number);
}

std::unique_ptr<ByteSink> WindowsSerialPorts::open(const SerialLine& line) {
  const std::string& name = line.designation;
  const std::optional<std::string> path = serial_device_path(name);
  if (!path) throw IoError(IoFailure::DeviceUnavailable, name);
  if (line.speed <= 0 || line.speed > INT_MAX / 10) {
    throw IoError(IoFailure::IllegalFunctionCall, name);
  }
  HANDLE port = ::CreateFileW(wide_from_oem(*path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE) throw_last_port_error(name);
  try {
    if (::GetFileType(port) != FILE_TYPE_CHAR) {
      throw PortError(IoFailure::DeviceUnavailable, name, PortFault::NotATerminal);
    }
    set_line(port, line.speed, name);
  } catch (...) {
    abandon(port);
    throw;
  }
  return std::make_unique<WindowsSerialSink>(port, name);
}

}  // namespace hopgate
