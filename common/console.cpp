#include "common/console.h"

namespace hopgate {

void print_line(Screen& screen, std::initializer_list<std::string_view> texts) {
  for (std::string_view text : texts) screen.show(text);
  screen.end_line();
}

}  // namespace hopgate
