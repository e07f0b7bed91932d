/*
 * Builds numbers from raw field bytes by arithmetic on unsigned values, so the host's byte order
 * plays no part; a field of the wrong length raises std::invalid_argument.
 */
#include "common/binary_fields.h"

#include <cmath>
#include <stdexcept>

namespace hopgate {
namespace {

unsigned byte_at(std::string_view bytes, std::size_t i) {
  return static_cast<unsigned char>(bytes[i]);
}

}  // namespace

std::int16_t decode_int16(std::string_view bytes) {
  if (bytes.size() != 2) throw std::invalid_argument("decode_int16 takes 2 bytes");
  const long value =
      static_cast<long>(byte_at(bytes, 0)) + 256L * static_cast<long>(byte_at(bytes, 1));
  // FFh FFh adds up to 65535 and so gives -1.
  if (value >= 32768) return static_cast<std::int16_t>(value - 65536);
  return static_cast<std::int16_t>(value);
}

double decode_mbf_single(std::string_view bytes) {
  if (bytes.size() != 4) throw std::invalid_argument("decode_mbf_single takes 4 bytes");
  unsigned exponent = byte_at(bytes, 3);
  if (exponent == 0) return 0.0;
  unsigned b2 = byte_at(bytes, 2);
  // The sign bit's place holds the mantissa's implied leading 1.
  unsigned long mantissa = ((b2 | 0x80U) << 16) | (byte_at(bytes, 1) << 8) | byte_at(bytes, 0);
  // 152 is the bias of 128 plus the 24 mantissa bits: bytes 00 00 00 81h give 2^23 * 2^(129 - 152)
  // = 1.0.
  double value = std::ldexp(static_cast<double>(mantissa), static_cast<int>(exponent) - 152);
  return (b2 & 0x80U) != 0 ? -value : value;
}

}  // namespace hopgate
