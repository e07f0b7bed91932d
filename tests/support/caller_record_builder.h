#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hopgate::testing {

// Builds the 128 bytes of a PCBOARD.SYS caller record. Text fields start filled with
// blanks and the rest with zero bytes; each setter puts its bytes at the field's offset,
// cut or blank-filled to the field's width, so any byte value can be placed.
class CallerRecordBuilder {
 public:
  CallerRecordBuilder();

  CallerRecordBuilder& graphics_letter(std::string_view text) { return put(11, 1, text); }
  CallerRecordBuilder& baud_text(std::string_view text) { return put(13, 5, text); }
  CallerRecordBuilder& connect_text(std::string_view text) { return put(18, 5, text); }
  CallerRecordBuilder& first_name(std::string_view text) { return put(25, 15, text); }
  CallerRecordBuilder& full_name(std::string_view text) { return put(84, 25, text); }
  CallerRecordBuilder& minutes_left(std::int16_t minutes);
  // Raw bytes at any offset, for the fields the door does not use.
  CallerRecordBuilder& raw(std::size_t offset, std::string_view bytes);

  // The record, followed by `extra` bytes of trailing data.
  std::string bytes(std::size_t extra = 0) const;

 private:
  CallerRecordBuilder& put(std::size_t offset, std::size_t width, std::string_view text);
  std::string record_;
};

}  // namespace hopgate::testing
