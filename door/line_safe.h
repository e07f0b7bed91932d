#pragma once

#include <string>
#include <string_view>

namespace hopgate {

// Caller data written as one line of a text file: a CR, LF or 1Ah becomes a blank, so that
// no caller can split the line and shift the lines after it. Every other byte stays.
std::string line_safe(std::string_view text);

}  // namespace hopgate
