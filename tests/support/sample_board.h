#pragma once

#include <string>

#include "tests/support/caller_record_builder.h"
#include "tests/support/pcboard_dat_builder.h"

namespace hopgate::testing {

// A whole board as the door finds it: HOPGAT.DAT and BOARDID.CFG in the door directory,
// PCBOARD.DAT and PCBOARD.SYS in its PCB subdirectory.
struct SampleBoard {
  PcbDatBuilder pcboard_dat;
  CallerRecordBuilder caller;
  std::string baud_rate = "2400";
  std::string log_file_name = "HOPGAT.LOG";
  std::string log_answer = "N";
  std::string board_id = "The Heron's Nest BBS!\r\nOrlin\r\nShoemaker\r\nCOM1\r\n";

  SampleBoard();
};

// Writes the board's files under `door_dir` (a host path). HOPGAT.DAT names the PCB files by
// their host paths.
void write_sample_board(const std::string& door_dir, const SampleBoard& board);

// The eight lines of a HOPGAT.DAT as the installer writes it.
std::string door_setup_text(const std::string& pcboard_sys_path,
                            const std::string& pcboard_dat_path, const SampleBoard& board);

}  // namespace hopgate::testing
