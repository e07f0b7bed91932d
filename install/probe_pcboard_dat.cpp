/*
 * Narrows the shared PCBOARD.DAT reader's result to two names, moved out of the local items.
 */
#include "install/probe_pcboard_dat.h"

#include "common/pcboard_dat.h"

namespace hopgate {

PcbDatNames probe_pcboard_dat(FileReader& files, std::string_view path) {
  PcbDatItems items = read_pcboard_dat(files, path, kInstallerLastItem);
  return {std::move(items.sysop_name), std::move(items.board_name)};
}

}  // namespace hopgate
