#include "common/pcboard_dat.h"

#include "common/seq_file.h"

namespace hopgate {

PcbDatItems read_pcboard_dat(FileReader& files, std::string_view path, int last_item) {
  SeqFile file = open_input(files, path, 0);
  PcbDatItems items;
  for (int position = 1; position <= last_item; ++position) {
    std::string item;
    try {
      item = read_line_item(file);
    } catch (const IoError& error) {
      if (error.failure() != IoFailure::InputPastEnd) throw;
      throw PcbDatTooShort(std::string(path), position - 1);
    }
    if (position == kSysopNameItem) {
      items.sysop_name = std::move(item);
    } else if (position == kSerialDeviceItem) {
      items.serial_device = std::move(item);
    } else if (position == kBoardNameItem) {
      items.board_name = std::move(item);
    }
  }
  close(file);
  return items;
}

}  // namespace hopgate
