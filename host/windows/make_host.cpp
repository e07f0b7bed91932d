// The real platform objects of a Windows host.
#include <windows.h>

#include "host/clock.h"
#include "host/console.h"
#include "host/file_operations.h"
#include "host/file_system.h"
#include "host/serial_port.h"
#include "host/windows/console_screen.h"
#include "host/windows/windows_clock.h"
#include "host/windows/windows_file_system.h"
#include "host/windows/windows_serial_port.h"

namespace hopgate {

// Drives and ports are the system's own here: this host takes no map, so the map the
// factories are given is always empty, and is not used.

std::unique_ptr<FileSystem> make_host_file_system(const HostMap&) {
  return std::make_unique<WindowsFileSystem>();
}

std::unique_ptr<Screen> make_host_screen() {
  return std::make_unique<ConsoleScreen>(::GetStdHandle(STD_OUTPUT_HANDLE));
}

std::unique_ptr<Keyboard> make_host_keyboard() {
  return std::make_unique<ConsoleKeyboard>(::GetStdHandle(STD_INPUT_HANDLE),
                                           ::GetStdHandle(STD_OUTPUT_HANDLE));
}

std::unique_ptr<FileOperations> make_host_file_operations(const HostMap&) {
  return std::make_unique<WindowsFileSystem>();
}

std::unique_ptr<Clock> make_host_clock() { return std::make_unique<WindowsClock>(); }

std::unique_ptr<Timer> make_host_timer() { return std::make_unique<WindowsTimer>(); }

std::unique_ptr<SerialPorts> make_host_serial_ports(const HostMap&) {
  return std::make_unique<WindowsSerialPorts>();
}

}  // namespace hopgate
