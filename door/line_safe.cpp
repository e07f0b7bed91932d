#include "door/line_safe.h"

namespace hopgate {

std::string line_safe(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c == '\r' || c == '\n' || c == '\x1A') c = ' ';
  }
  return result;
}

}  // namespace hopgate
