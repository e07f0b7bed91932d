#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hopgate {

// The first item of one typed line by the item rule (the rule of read_item in seq_file.h),
// and whether a comma outside double quotes ended it, so that the line holds more than one.
struct LineItem {
  std::string text;
  bool more_items = false;
  // A quoted item was followed by something other than blanks, which the rule drops.
  bool text_after_quote = false;
};

// A line that is empty or all blanks gives the empty text.
LineItem first_item_of_line(std::string_view line);

// The text of a line (without its line end) that read_item reads back as exactly `value`:
// the value as it is when it is empty, or holds no comma and begins with neither a blank nor
// a double quote; otherwise the value between double quotes. Nothing when no line reads back
// as the value: it holds a CR, a LF or a 1Ah byte, or it needs the quotes and holds a double
// quote itself.
std::optional<std::string> line_for_item(std::string_view value);

}  // namespace hopgate
