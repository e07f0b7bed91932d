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

void LogMessages::tell_failure(std::string_view head, std::string_view line) {
  constexpr std::string_view kLinePrefix = "hopgat: ";
  if (line.starts_with(kLinePrefix)) line.remove_prefix(kLinePrefix.size());
  tell({head, ": ", line});
}

}  // namespace hopgate
