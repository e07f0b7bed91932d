#include "host/windows/windows_clock.h"

#include <windows.h>

namespace hopgate {

LocalTime WindowsClock::now() {
  SYSTEMTIME local{};
  ::GetLocalTime(&local);
  return LocalTime{local.wYear, local.wMonth,  local.wDay,
                   local.wHour, local.wMinute, local.wSecond};
}

}  // namespace hopgate
