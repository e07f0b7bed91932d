#pragma once

#include <cstdint>
#include <string>

namespace hopgate {

// A whole number as printed text: "-" for a negative number or one blank otherwise, the
// decimal digits of its magnitude, and one blank. 45 gives " 45 ", -1 gives "-1 ".
std::string format_number(std::int16_t n);

}  // namespace hopgate
