#pragma once

#include <string>
#include <string_view>

namespace hopgate {

// The board's files hold names and texts as bytes of the PC's code page 437; the wide API
// takes UTF-16. These are the one place where one becomes the other.

// `oem` as UTF-16. Every byte has a character in code page 437, so nothing is lost.
std::wstring wide_from_oem(std::string_view oem);

// `wide` as code page 437 bytes; a character that the code page lacks becomes '?'.
std::string oem_from_wide(std::wstring_view wide);

}  // namespace hopgate
