#pragma once

#include <memory>
#include <string_view>

namespace hopgate {

// The program's standard error: lines for the sysop apart from the screen, such as a batch
// file's log keeps.
class ErrorOutput {
 public:
  virtual ~ErrorOutput() = default;
  // Writes `text` and a line end, in one piece, so that lines of programs that share the
  // output are not mixed. A failure to write is dropped: there is nowhere left to tell it.
  virtual void show_line(std::string_view text) = 0;
};

}  // namespace hopgate

namespace hopgate {

// This host's standard error.
std::unique_ptr<ErrorOutput> make_host_error_output();

}  // namespace hopgate
