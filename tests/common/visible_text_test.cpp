#include "common/visible_text.h"

#include <gtest/gtest.h>

#include <utility>

namespace hopgate {
namespace {

TEST(VisibleText, ShowsEveryControlByteAndHighByteVisibly) {
  EXPECT_EQ(visible_text("C:\\PCB\\PCBOARD.DAT"), "C:\\PCB\\PCBOARD.DAT");
  EXPECT_EQ(visible_text("PCB\x1B[DOARD"), "PCB^[[DOARD");
  EXPECT_EQ(visible_text(std::string_view("\x00\x01\x1F", 3)), "^@^A^_");
  EXPECT_EQ(visible_text("a\x7F"
                         "b"),
            "a^?b");
  EXPECT_EQ(visible_text("\x80\x9B\xFF"), "\\x80\\x9B\\xFF");
  EXPECT_EQ(visible_text(" ~"), " ~");
}

TEST(VisibleText, ValueWithBlanksAtItsEdgesOrNothingIsQuoted) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"PCBOARD.SYS", "PCBOARD.SYS"},
      {"C:\\PCB\\PCBOARD.SYS ", "\"C:\\PCB\\PCBOARD.SYS \""},
      {" 9600", "\" 9600\""},
      {"9600  ", "\"9600  \""},
      {"The Heron's Nest", "The Heron's Nest"},  // blanks inside are seen
      {"", "\"\""},
      {" ", "\" \""},
      {"COM1 \x1B", "COM1 ^["},  // an edge that is not a blank
      {"\x1B ", "\"^[ \""},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(shown_value(text), shown) << text;
}

}  // namespace
}  // namespace hopgate
