#include "common/clock_text.h"

namespace hopgate {

namespace {

// `value` in decimal, with zeros after any "-" to make it `width` characters, and whole when
// it is wider (as printf's %0*d writes it). Digits made here rather than by printf: the DOS
// programs need printf for nothing else, and it is about 15 KB of each.
void append_field(std::string& text, int value, std::size_t width) {
  // Widened first: the magnitude of the most negative int does not fit in an int.
  const long long wide = value;
  const std::string digits = std::to_string(wide < 0 ? -wide : wide);
  const std::size_t used = digits.size() + (wide < 0 ? 1 : 0);
  if (wide < 0) text += '-';
  if (used < width) text.append(width - used, '0');
  text += digits;
}

}  // namespace

std::string date_text(const LocalTime& time) {
  std::string text;
  append_field(text, time.month, 2);
  text += '-';
  append_field(text, time.day, 2);
  text += '-';
  append_field(text, time.year, 4);
  return text;
}

std::string time_text(const LocalTime& time) {
  std::string text;
  append_field(text, time.hour, 2);
  text += ':';
  append_field(text, time.minute, 2);
  text += ':';
  append_field(text, time.second, 2);
  return text;
}

}  // namespace hopgate
