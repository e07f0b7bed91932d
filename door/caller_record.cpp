/*
 * Turns the fixed-width record of the online caller into the few texts and the one number that the
 * door needs. Reading walks a table of field widths from front to back and keeps six fields,
 * chosen by their position. Deriving then works on that record alone, without going back to the
 * file, and relies on the trimming and upper-casing helpers.
 */
#include "door/caller_record.h"

#include <array>

#include "common/binary_fields.h"
#include "common/seq_file.h"

namespace hopgate {
namespace {

enum class Encoding { Text, Integer, Mbf };

// A field's place follows from the widths before it: field 9 starts at offset 13, because the
// first eight take 2+2+2+2+1+2+1+1 bytes. One changed width would shift every later field.
struct FieldLayout {
  std::size_t width;
  Encoding encoding;
};

// The 33 fields of PCBOARD.SYS in file order, with no gaps; they add up to 128 bytes.
constexpr std::array<FieldLayout, 33> kFields = {{
    {2, Encoding::Text},    {2, Encoding::Text},    {2, Encoding::Text},    {2, Encoding::Text},
    {1, Encoding::Text},    {2, Encoding::Text},    {1, Encoding::Text},  // 7: graphics letter
    {1, Encoding::Text},    {5, Encoding::Text},                          // 9: baud text
    {5, Encoding::Text},                                                  // 10: connect text
    {2, Encoding::Integer}, {15, Encoding::Text},                         // 12: first name
    {12, Encoding::Text},   {2, Encoding::Integer}, {2, Encoding::Integer}, {5, Encoding::Text},
    {2, Encoding::Integer}, {2, Encoding::Integer}, {1, Encoding::Text},    {5, Encoding::Text},
    {5, Encoding::Text},    {2, Encoding::Integer}, {2, Encoding::Integer}, {4, Encoding::Text},
    {25, Encoding::Text},    // 25: full name
    {2, Encoding::Integer},  // 26: minutes left
    {1, Encoding::Text},    {5, Encoding::Text},    {2, Encoding::Text},    {2, Encoding::Text},
    {4, Encoding::Mbf},     {1, Encoding::Text},    {2, Encoding::Text},
}};

constexpr std::size_t total_width() {
  std::size_t sum = 0;
  for (const FieldLayout& field : kFields) sum += field.width;
  return sum;
}
// Stops the build when the widths in the table no longer add up to the record.
static_assert(total_width() == kCallerRecordSize);

}  // namespace

CallerRecord read_caller_record(FileReader& files, std::string_view pcboard_sys_path) {
  SeqFile file = open_input(files, pcboard_sys_path, kCallerRecordSize);
  CallerRecord record;
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    const std::string bytes = read_bytes(file, kFields[i].width);
    // The cases count fields from 1, as the notes in the table do: index 6 is field 7.
    const int number = static_cast<int>(i) + 1;
    switch (number) {
      case 7:
        record.graphics_letter = bytes;
        break;
      case 9:
        record.baud_text = bytes;
        break;
      case 10:
        record.connect_text = bytes;
        break;
      case 12:
        record.first_name = bytes;
        break;
      case 25:
        record.full_name = bytes;
        break;
      case 26:
        record.minutes_left = decode_int16(bytes);
        break;
      default:
        // Unused fields are read to keep the position; the integers and the real are
        // decoded all the same, so that their decoders see every record.
        if (kFields[i].encoding == Encoding::Integer) (void)decode_int16(bytes);
        if (kFields[i].encoding == Encoding::Mbf) (void)decode_mbf_single(bytes);
        break;
    }
  }
  close(file);
  return record;
}

// No trimming is needed, since the five letters fill the five-byte field. Case counts, so "LOCAL"
// is not a match.
bool is_local_caller(const CallerRecord& record) { return record.connect_text == "Local"; }

CallerIdentity derive_caller_identity(const CallerRecord& record) {
  CallerIdentity identity;
  // write_drop_lines compares this text with exactly "0" to choose COM0, so it must carry no
  // padding.
  identity.baud_text = is_local_caller(record) ? "0" : record.baud_text;
  const std::string first = trim_right_spaces(record.first_name);
  // The cut is by position: the first name's length plus the blank after it.
  const std::size_t last_name_start = first.size() + 2;  // counted from 1
  // "John" has 4 letters, so the last name starts at position 6, which is offset 5: "John Smith"
  // gives "Smith".
  const std::size_t offset = last_name_start - 1;
  // A first name of the full 15 bytes gives offset 16, still inside a 25-byte full name. The check
  // matters for a record with a shorter one, where substr past the end would throw.
  const std::string tail =
      offset < record.full_name.size() ? record.full_name.substr(offset) : std::string();
  identity.first_name = upper_ascii(first);
  identity.last_name = trim_right_spaces(tail);
  identity.graphics_letter = record.graphics_letter;
  identity.minutes_left = record.minutes_left;
  return identity;
}

std::string upper_ascii(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    auto code = static_cast<unsigned char>(c);
    if (code >= 97 && code <= 126) c = static_cast<char>(code - 32);
  }
  return result;
}

std::string trim_right_spaces(std::string_view text) {
  // Empty text, or text of blanks alone, has no such position and gives an empty string.
  std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

}  // namespace hopgate
