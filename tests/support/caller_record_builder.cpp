/*
 * Each setter ends in raw(), the one place that writes to the record after it is made. Text goes
 * through put(), which first makes it exactly as wide as its field, so a shorter value also wipes
 * a longer one set before.
 */
#include "tests/support/caller_record_builder.h"

namespace hopgate::testing {

CallerRecordBuilder::CallerRecordBuilder() : record_(128, ' ') {
  // Integer and real fields hold zeros, as PCBoard leaves them for a new caller.
  for (std::size_t offset : {23, 52, 54, 61, 63, 76, 78, 109}) raw(offset, std::string(2, '\0'));
  raw(121, std::string(4, '\0'));
}

CallerRecordBuilder& CallerRecordBuilder::minutes_left(std::int16_t minutes) {
  // Made unsigned first so that the shift brings in no sign bits: -2 becomes 0xFFFE and is stored
  // as FE FF, 300 as 2C 01.
  auto value = static_cast<std::uint16_t>(minutes);
  // Low byte first.
  const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
  return raw(109, std::string_view(bytes, 2));
}

CallerRecordBuilder& CallerRecordBuilder::raw(std::size_t offset, std::string_view bytes) {
  // Swaps equal lengths, so the record keeps its 128 bytes as long as offset plus size stays
  // within them.
  record_.replace(offset, bytes.size(), bytes);
  return *this;
}

CallerRecordBuilder& CallerRecordBuilder::put(std::size_t offset, std::size_t width,
                                              std::string_view text) {
  std::string field(text.substr(0, width));
  field.resize(width, ' ');
  return raw(offset, field);
}

std::string CallerRecordBuilder::bytes(std::size_t extra) const {
  return record_ + std::string(extra, 'X');
}

}  // namespace hopgate::testing
