#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hopgate::testing {

// Builds the text of a PCBOARD.DAT: one item a line, CR LF line ends. Line n starts as
// "item n"; lines 2, 52 and 94 start as a sysop name, COM1: and a board name.
class PcbDatBuilder {
 public:
  explicit PcbDatBuilder(int lines = 106);

  // Sets line `number` (from 1) to `text`, as it is (a comma in it makes more items).
  PcbDatBuilder& line(int number, std::string_view text);
  PcbDatBuilder& sysop_name(std::string_view text) { return line(2, text); }
  PcbDatBuilder& serial_device(std::string_view text) { return line(52, text); }
  PcbDatBuilder& board_name(std::string_view text) { return line(94, text); }

  std::string text() const;

 private:
  std::vector<std::string> lines_;
};

}  // namespace hopgate::testing
