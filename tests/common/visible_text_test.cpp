#include "common/visible_text.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace hopgate
