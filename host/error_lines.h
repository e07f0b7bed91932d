#pragma once

#include <memory>
#include <string_view>

namespace hopgate {

// The program's standard error: lines for the sysop's batch log, apart from the screen.
class ErrorLines {
 public:
  virtual ~ErrorLines() = default;
  // Writes `line` and a line end. A standard error that takes nothing loses the line: there
  // is nowhere left to tell of that.
  virtual void write_line(std::string_view line) = 0;
};

// Standard error of this host's process.
std::unique_ptr<ErrorLines> make_host_error_lines();

}  // namespace hopgate
