#include "common/console.h"

#include <optional>

#include "common/item_rule.h"
#include "common/seq_file.h"

namespace hopgate {

void print_line(Screen& screen, std::initializer_list<std::string_view> texts) {
  for (std::string_view text : texts) screen.show(text);
  screen.end_line();
}

std::string ask(Screen& screen, Keyboard& keyboard, std::string_view prompt) {
  bool too_long_before = false;
  for (;;) {
    screen.show(prompt);
    screen.flush();
    std::optional<std::string> line = keyboard.read_line(kLongestLine);
    if (!line) throw KeyboardEnded();
    if (line->size() > kLongestLine) {
      if (too_long_before && !keyboard.is_terminal()) throw AnswersWithoutLineEnds();
      too_long_before = true;
      print_line(screen, kAnswerTooLong);
      continue;
    }
    too_long_before = false;
    if (!line->empty() && line->back() == '\r') line->pop_back();
    LineItem answer = first_item_of_line(*line);
    if (answer.text_after_quote) {
      print_line(screen, kQuoteInsideQuotes);
    } else if (answer.more_items) {
      print_line(screen, kCommaNeedsQuotes);
    } else {
      return std::move(answer.text);
    }
  }
}

}  // namespace hopgate
