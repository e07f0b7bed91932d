#pragma once

#include <initializer_list>
#include <string_view>

#include "host/console.h"
#include "host/error_lines.h"

namespace hopgate {

// What the usage log step has to tell the sysop: each message is one line on the screen and
// the same line, after "hopgat: ", on standard error, where a batch file's log keeps it.
class LogMessages {
 public:
  LogMessages(Screen& screen, ErrorLines& errors) : screen_(screen), errors_(errors) {}
  // Shows the parts, joined, as one line in both places.
  void tell(std::initializer_list<std::string_view> parts);
  // Shows "HEAD: " and then a failure line (failure_line, file_state_line) without its own
  // "hopgat: ", so that the log's failures name the file and its host path as --check does.
  void tell_failure(std::string_view head, std::string_view line);

 private:
  Screen& screen_;
  ErrorLines& errors_;
};

}  // namespace hopgate
