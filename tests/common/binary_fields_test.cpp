/*
 * Checks the decoding of two-byte integers and four-byte Microsoft Binary Format singles by
 * comparing hand-made byte strings, lowest byte first, with exact values.
 */
#include "common/binary_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace hopgate {
namespace {

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

TEST(BinaryFieldsTest, DecodeInt16IsLowByteFirstTwosComplement) {
  EXPECT_EQ(decode_int16(bytes({0x2D, 0x00})), 45);
  EXPECT_EQ(decode_int16(bytes({0xFF, 0xFF})), -1);
  EXPECT_EQ(decode_int16(bytes({0x00, 0x80})), -32768);
  EXPECT_EQ(decode_int16(bytes({0xFF, 0x7F})), 32767);
  EXPECT_EQ(decode_int16(bytes({0x00, 0x01})), 256);
}

TEST(BinaryFieldsTest, DecodeMbfSingle) {
  EXPECT_EQ(decode_mbf_single(bytes({0x00, 0x00, 0x00, 0x81})), 1.0);
  EXPECT_EQ(decode_mbf_single(bytes({0x00, 0x00, 0x80, 0x86})), -32.0);
  // Exponent 92h is 17 above 81h and the implied top bit makes the mantissa BE6E00h: 12480000 /
  // 2^23 * 2^17 = 195000.
  EXPECT_EQ(decode_mbf_single(bytes({0x00, 0x6E, 0x3E, 0x92})), 195000.0);
  // An exponent byte of zero means 0.0 whatever the mantissa holds.
  EXPECT_EQ(decode_mbf_single(bytes({0x12, 0x34, 0xD6, 0x00})), 0.0);
  // The lowest mantissa bit counts: 1 + 2^-23.
  EXPECT_EQ(decode_mbf_single(bytes({0x01, 0x00, 0x00, 0x81})), 1.0 + 1.0 / (1 << 23));
}

}  // namespace
}  // namespace hopgate
