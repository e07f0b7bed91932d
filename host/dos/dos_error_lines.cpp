// Standard error of a DOS program: lines for the sysop's batch log, with DOS's CR LF.
#include <string>

#include "host/dos/dos_calls.h"
#include "host/error_lines.h"

namespace hopgate {
namespace {

class DosErrorLines : public ErrorLines {
 public:
  void write_line(std::string_view line) override {
    std::string out(line);
    out += "\r\n";
    std::string_view rest = out;
    while (!rest.empty()) {
      unsigned wrote = 0;
      // Handle 2 as DOS has it, without the C library's text-mode line ends.
      if (dos::write_file(2, rest.data(), static_cast<unsigned>(rest.size()), wrote) != 0 ||
          wrote == 0) {
        return;  // nowhere left to tell of it
      }
      rest.remove_prefix(wrote);
    }
  }
};

}  // namespace

std::unique_ptr<ErrorLines> make_host_error_lines() { return std::make_unique<DosErrorLines>(); }

}  // namespace hopgate
