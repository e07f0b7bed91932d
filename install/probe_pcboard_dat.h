#pragma once

#include <string>
#include <string_view>

#include "host/file_system.h"

namespace hopgate {

// The two names the installer takes from PCBOARD.DAT.
struct PcbDatNames {
  std::string sysop_name;  // item 2, only shown
  std::string board_name;  // item 94, saved in BOARDID.CFG
};

// Reads items 1 to 94 of the PCBOARD.DAT at `path` and closes it. Raises FileNotFound,
// BadFileName, InputPastEnd (fewer than 94 items) or another failure of the file layer.
PcbDatNames probe_pcboard_dat(FileReader& files, std::string_view path);

}  // namespace hopgate
