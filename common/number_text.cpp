#include "common/number_text.h"

namespace hopgate {

std::string format_number(std::int16_t n) {
  // Widened first: the magnitude of -32768 does not fit in 16 bits.
  long value = n;
  std::string text = value < 0 ? "-" : " ";
  text += std::to_string(value < 0 ? -value : value);
  text += ' ';
  return text;
}

}  // namespace hopgate
