#pragma once

#include <cstdint>
#include <string_view>

namespace hopgate {

// A 2-byte signed integer, low byte first, two's complement. `bytes` holds exactly 2 bytes.
std::int16_t decode_int16(std::string_view bytes);

// A 4-byte Microsoft Binary Format single-precision real, in file order: three mantissa bytes,
// lowest first (bit 7 of the third is the sign), then the exponent biased by 128 (0 means 0).
// `bytes` holds exactly 4 bytes. Every such value is exact in a double.
double decode_mbf_single(std::string_view bytes);

}  // namespace hopgate
