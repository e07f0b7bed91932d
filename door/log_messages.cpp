#include "door/log_messages.h"

#include <string>

#include "common/console.h"

namespace hopgate {

void LogMessages::tell(std::initializer_list<std::string_view> parts) {
  print_line(screen_, parts);
  screen_.flush();  // in order with the line on standard error, and out before any wait
  std::string line = "hopgat: ";
  for (std::string_view part : parts) line.append(part);
  errors_.write_line(line);
}

}  // namespace hopgate
