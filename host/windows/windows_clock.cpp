#include "host/windows/windows_clock.h"

#include <windows.h>

namespace hopgate {

LocalTime WindowsClock::now() {
  SYSTEMTIME local{};
  ::GetLocalTime(&local);
  return LocalTime{local.wYear, local.wMonth,  local.wDay,
                   local.wHour, local.wMinute, local.wSecond};
}

void WindowsTimer::wait(std::chrono::milliseconds duration) {
  // Sleep is not cut short by a console control event: that runs on a thread of its own.
  ::Sleep(static_cast<DWORD>(duration.count()));
}

}  // namespace hopgate
