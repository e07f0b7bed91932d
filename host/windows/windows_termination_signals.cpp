// Windows' termination signals are the console's control events: Ctrl+C, Ctrl+Break, the
// closing of the console window, the user logging off and the system shutting down; all are
// held alike. The console has no quit or stop key (Ctrl+Z there ends the input), and
// TerminateProcess, like SIGKILL, cannot be held.
#include <windows.h>

#include <atomic>

#include "host/termination_signals.h"

namespace hopgate {
namespace {

// The console calls its control handler on a thread of its own, with no way to pass it an
// object: the one hold of the process is kept here.
std::atomic<bool> held{false};
HANDLE released = nullptr;  // set while nothing is held

// While held, the event waits until the hold ends, then goes on to the default handler, which
// ends the process. A closing console window waits a few seconds at most: past that the
// system ends the process whatever the handler does.
BOOL WINAPI on_control(DWORD) {
  if (held.load()) ::WaitForSingleObject(released, INFINITE);
  return FALSE;
}

class WindowsTerminationSignals : public TerminationSignals {
 public:
  WindowsTerminationSignals() {
    released = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
    ::SetConsoleCtrlHandler(on_control, TRUE);
  }
  ~WindowsTerminationSignals() override {
    ::SetConsoleCtrlHandler(on_control, FALSE);
    held.store(false);
    ::SetEvent(released);
  }
  WindowsTerminationSignals(const WindowsTerminationSignals&) = delete;
  WindowsTerminationSignals& operator=(const WindowsTerminationSignals&) = delete;

  void hold() override {
    ::ResetEvent(released);
    held.store(true);
  }
  void release() override {
    held.store(false);
    ::SetEvent(released);
  }
};

}  // namespace

std::unique_ptr<TerminationSignals> make_host_termination_signals() {
  return std::make_unique<WindowsTerminationSignals>();
}

}  // namespace hopgate
