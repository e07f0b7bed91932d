#pragma once

#include <string>
#include <string_view>

#include "host/file_system.h"
#include "host/io_failure.h"

namespace hopgate {

// The item positions of PCBOARD.DAT that Hopgate uses. PCBoard writes one value to a line, so
// a position is a line number, from 1: a comma is part of its line's value.
inline constexpr int kSysopNameItem = 2;
inline constexpr int kSerialDeviceItem = 52;
inline constexpr int kBoardNameItem = 94;
inline constexpr int kDoorLastItem = 106;      // the door reads items 1 to 106
inline constexpr int kInstallerLastItem = 94;  // the installer reads items 1 to 94

// The kept items of PCBOARD.DAT; an item beyond the last one read stays empty.
struct PcbDatItems {
  std::string sysop_name;     // item 2
  std::string serial_device;  // item 52, such as COM1:
  std::string board_name;     // item 94
};

// A PCBOARD.DAT that ends before the last item read: InputPastEnd, with how many items it holds.
class PcbDatTooShort : public IoError {
 public:
  PcbDatTooShort(std::string path, int items_held)
      : IoError(IoFailure::InputPastEnd, std::move(path)), items_held_(items_held) {}
  int items_held() const noexcept { return items_held_; }

 private:
  int items_held_;
};

// Reads items 1 to `last_item` of the PCBOARD.DAT at `path`, one a line (read_line_item),
// keeps items 2, 52 and 94, and closes the file. Raises PcbDatTooShort when the file holds
// fewer lines.
PcbDatItems read_pcboard_dat(FileReader& files, std::string_view path, int last_item);

}  // namespace hopgate
