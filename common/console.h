#pragma once

#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

#include "host/console.h"

namespace hopgate {

// Shows the texts one after another with nothing between them, then ends the line. With no
// text, or the empty text, it shows an empty line.
void print_line(Screen& screen, std::initializer_list<std::string_view> texts);
inline void print_line(Screen& screen, std::string_view text) { print_line(screen, {text}); }

// Raised by ask when the keyboard input has ended (a closed terminal, a script run out of
// answers): there is no answer to give.
class KeyboardEnded : public std::exception {
 public:
  const char* what() const noexcept override { return "the keyboard input ended"; }
};

// Shows `prompt` exactly as given (nothing is added to it), reads one typed line, drops a
// trailing CR and gives the answer by the item rule: leading blanks dropped, a leading double
// quote gives the text between the quotes, Enter alone gives the empty text. A line holding a
// comma outside double quotes holds more than one answer; the prompt is shown again rather
// than dropping what follows the comma. Raises KeyboardEnded when the input has ended.
std::string ask(Screen& screen, Keyboard& keyboard, std::string_view prompt);

}  // namespace hopgate
