#include "tests/support/pcboard_dat_builder.h"

namespace hopgate::testing {

PcbDatBuilder::PcbDatBuilder(int lines) {
  for (int n = 1; n <= lines; ++n) lines_.push_back("item " + std::to_string(n));
  if (lines >= 2) sysop_name("ORLIN SYSOP");
  if (lines >= 52) serial_device("COM1:");
  if (lines >= 94) board_name("The Heron's Nest BBS!");
}

PcbDatBuilder& PcbDatBuilder::line(int number, std::string_view text) {
  lines_.at(static_cast<std::size_t>(number - 1)) = std::string(text);
  return *this;
}

std::string PcbDatBuilder::text() const {
  std::string out;
  for (const std::string& l : lines_) out += l + "\r\n";
  return out;
}

}  // namespace hopgate::testing
