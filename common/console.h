#pragma once

#include <initializer_list>
#include <string_view>

#include "host/console.h"

namespace hopgate {

// Shows the texts one after another with nothing between them, then ends the line. With no
// text, or the empty text, it shows an empty line.
void print_line(Screen& screen, std::initializer_list<std::string_view> texts);
inline void print_line(Screen& screen, std::string_view text) { print_line(screen, {text}); }

}  // namespace hopgate
