/*
 * Checks that a number's text has a blank or minus sign first, then the digits, then one blank.
 */
#include "common/number_text.h"

#include <gtest/gtest.h>

namespace hopgate {
namespace {

TEST(NumberTextTest, SignPositionDigitsAndOneBlank) {
  EXPECT_EQ(format_number(0), " 0 ");
  EXPECT_EQ(format_number(-1), "-1 ");
  EXPECT_EQ(format_number(45), " 45 ");
  EXPECT_EQ(format_number(32767), " 32767 ");
  EXPECT_EQ(format_number(-32768), "-32768 ");
}

}  // namespace
}  // namespace hopgate
