#pragma once

#include <string>
#include <string_view>

namespace hopgate {

// The text as it may be shown to the sysop: every control character becomes visible, a byte
// below 20h as a caret and its letter (ESC as "^[", 01h as "^A"), 7Fh as "^?", and a byte
// above 7Fh as "\xNN" with two upper-case hex digits. Printable ASCII stays as it is.
std::string visible_text(std::string_view text);

}  // namespace hopgate
