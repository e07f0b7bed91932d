#include "common/port_settings.h"

#include <string>

#include "host/io_failure.h"

namespace hopgate {

SerialLine parse_port_settings(std::string_view text) {
  const std::string subject(text);
  const std::size_t colon = text.find(':');
  // Without its colon a designation runs into the speed and names no port.
  if (colon == std::string_view::npos || colon == 0) {
    throw IoError(IoFailure::DeviceUnavailable, subject);
  }
  SerialLine line;
  line.designation = std::string(text.substr(0, colon));

  std::string_view rest = text.substr(colon + 1);
  std::size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  // Nine digits hold every line speed there is and cannot overflow a long.
  if (digits == 0 || digits > 9 || rest.substr(digits) != kDoorLineSettings) {
    throw IoError(IoFailure::IllegalFunctionCall, subject);
  }
  for (char c : rest.substr(0, digits)) line.speed = line.speed * 10 + (c - '0');
  if (line.speed == 0) throw IoError(IoFailure::IllegalFunctionCall, subject);
  return line;
}

}  // namespace hopgate
