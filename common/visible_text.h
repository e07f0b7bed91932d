#pragma once

#include <string>
#include <string_view>

namespace hopgate {

// The text as it may be shown to the sysop: every control character becomes visible, a byte
// below 20h as a caret and its letter (ESC as "^[", 01h as "^A"), 7Fh as "^?", and a byte
// above 7Fh as "\xNN" with two upper-case hex digits. Printable ASCII stays as it is.
std::string visible_text(std::string_view text);

// A name or value as a line about the setup shows it: visible_text, in double quotes when it
// begins or ends with a blank, or is empty, so that the blanks, which are part of the value,
// can be seen ("PCBOARD.SYS " is shown as "\"PCBOARD.SYS \"").
std::string shown_value(std::string_view text);

// Whether a value begins or ends with a blank.
bool has_edge_blanks(std::string_view text);

}  // namespace hopgate
