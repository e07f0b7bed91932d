// Standard error of a Windows process: lines for the sysop's batch log.
#include <windows.h>

#include "host/error_lines.h"
#include "host/windows/console_screen.h"

namespace hopgate {
namespace {

class WindowsErrorLines : public ErrorLines {
 public:
  WindowsErrorLines() : out_(::GetStdHandle(STD_ERROR_HANDLE)) {}
  void write_line(std::string_view line) override {
    out_.write(line);
    out_.write("\r\n");
  }

 private:
  ConsoleOutput out_;
};

}  // namespace

std::unique_ptr<ErrorLines> make_host_error_lines() {
  return std::make_unique<WindowsErrorLines>();
}

}  // namespace hopgate
