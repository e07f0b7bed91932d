#pragma once

#include <string>
#include <string_view>

namespace hopgate {

// The first item of one typed line by the item rule (the rule of read_item in seq_file.h),
// and whether a comma outside double quotes ended it, so that the line holds more than one.
struct LineItem {
  std::string text;
  bool more_items = false;
};

// A line that is empty or all blanks gives the empty text.
LineItem first_item_of_line(std::string_view line);

}  // namespace hopgate
