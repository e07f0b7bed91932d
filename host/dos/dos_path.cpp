#include "host/dos/dos_path.h"

#include <array>
#include <cctype>

#include "host/dos/dos_calls.h"
#include "host/dos/dos_error.h"
#include "host/io_failure.h"

namespace hopgate {
namespace {

// Whether the last part of `name` is one that DOS keeps for a device in every directory.
bool names_a_device(std::string_view name) {
  std::string_view last = name.substr(name.find_last_of("\\/:") + 1);
  last = last.substr(0, last.find('.'));
  while (!last.empty() && last.back() == ' ') last.remove_suffix(1);
  std::string upper;
  for (char c : last)
    upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  constexpr std::array<std::string_view, 5> kDevices = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
  for (std::string_view device : kDevices) {
    if (upper == device) return true;
  }
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '1' && upper[3] <= '9';
}

}  // namespace

std::string checked_dos_name(std::string_view dos_name) {
  const std::string subject(dos_name);
  if (dos_name.empty()) throw IoError(IoFailure::BadFileName, subject);
  for (char c : dos_name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f ||
        std::string_view("\"*?<>|+,;=[]").find(c) != std::string_view::npos) {
      throw IoError(IoFailure::BadFileName, subject);
    }
  }
  const std::size_t colon = dos_name.find(':');
  if (colon != std::string_view::npos &&
      (colon != 1 || std::isalpha(static_cast<unsigned char>(dos_name[0])) == 0 ||
       dos_name.find(':', 2) != std::string_view::npos)) {
    throw IoError(IoFailure::BadFileName, subject);
  }
  const char last = dos_name.back();
  if (last == '\\' || last == '/' || (dos_name.size() == 2 && colon == 1) ||
      names_a_device(dos_name)) {
    throw IoError(IoFailure::PathFileAccessError, subject);
  }
  std::string name(dos_name);
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  return name;
}

std::string full_dos_name(std::string_view dos_name) {
  const std::string name = checked_dos_name(dos_name);
  std::string full;
  if (const unsigned error = dos::true_name(name, full); error != 0) {
    throw dos_error(error, std::string(dos_name));
  }
  return full;
}

std::string directory_of(const std::string& full_name) {
  const std::size_t separator = full_name.find_last_of("\\:");
  return separator == std::string::npos ? std::string() : full_name.substr(0, separator + 1);
}

std::string last_part(const std::string& name) {
  return name.substr(name.find_last_of("\\/:") + 1);
}

}  // namespace hopgate
