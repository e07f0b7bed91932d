#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/file_system.h"

namespace hopgate {

// The size of PCBOARD.SYS, PCBoard's record of the caller who is online.
inline constexpr std::size_t kCallerRecordSize = 128;

// The fields of PCBOARD.SYS that the door uses, as stored: text fields are raw bytes filled
// out to their width; integers are decoded.
struct CallerRecord {
  std::string graphics_letter;    // offset 11, 1 byte: "Y" or "N"
  std::string baud_text;          // offset 13, 5 bytes: "2400 ", "19200"
  std::string connect_text;       // offset 18, 5 bytes: "Local" at the board's own console
  std::string first_name;         // offset 25, 15 bytes
  std::string full_name;          // offset 84, 25 bytes: first name, a blank, last name
  std::int16_t minutes_left = 0;  // offset 109, 16-bit little-endian
};

// What the rest of the door knows of the caller.
struct CallerIdentity {
  std::string first_name;  // trimmed, upper-cased
  std::string last_name;   // the tail of full_name after the first name, trimmed
  std::string baud_text;   // as read, or "0" for a local caller
  std::string graphics_letter;
  std::int16_t minutes_left = 0;
};

// Reads the first 128 bytes of the file at `pcboard_sys_path`, field by field. Raises
// FileNotFound, BadFileName, or InputPastEnd for a file shorter than 128 bytes.
CallerRecord read_caller_record(FileReader& files, std::string_view pcboard_sys_path);

// Whether the caller sits at the board's own console: the connect field holds "Local",
// exactly.
bool is_local_caller(const CallerRecord& record);

// Derives the caller's identity from the record. Cannot fail.
CallerIdentity derive_caller_identity(const CallerRecord& record);

// Codes 97 to 126 become the code 32 lower (a-z to A-Z, {|}~ to [\]^); all else stays.
std::string upper_ascii(std::string_view text);

// The text without its trailing spaces (code 32 only).
std::string trim_right_spaces(std::string_view text);

}  // namespace hopgate
