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

// Raised by ask when the input comes from no terminal and gives no line end within the
// bound, twice in a row: a device or a file that never ends a line (/dev/zero) would otherwise
// be asked again for ever. A person at a terminal is always asked again.
class AnswersWithoutLineEnds : public KeyboardEnded {
 public:
  const char* what() const noexcept override {
    return "the keyboard input gave no line end within 65536 characters, twice in a row";
  }
};

// Shows `prompt` exactly as given (nothing is added to it), reads one typed line, drops a
// trailing CR and gives the answer by the item rule: leading blanks dropped, a leading double
// quote gives the text between the quotes, Enter alone gives the empty text. A line that the
// rule would cut short is answered again, after a one-line reason and the prompt once more,
// rather than losing what the sysop typed: a comma outside double quotes (the line holds more
// than one item), or anything but blanks after the closing quote (a double quote inside a
// quoted answer). So every answer given reads back whole from a setup line (line_for_item in
// item_rule.h). A line longer than kLongestLine (seq_file.h) is not kept, and asked again
// too; from anything but a terminal, a second such line in a row raises
// AnswersWithoutLineEnds. Raises KeyboardEnded when the input has ended.
std::string ask(Screen& screen, Keyboard& keyboard, std::string_view prompt);

// The reasons ask shows before it asks again.
inline constexpr const char* kCommaNeedsQuotes =
    "An answer with a comma goes in double quotes; please answer again.";
inline constexpr const char* kQuoteInsideQuotes =
    "An answer in double quotes cannot hold a double quote; please answer again.";
inline constexpr const char* kAnswerTooLong =
    "An answer can be at most 65536 characters long; please answer again.";

}  // namespace hopgate
