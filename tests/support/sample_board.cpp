/*
 * Fills a sample caller and writes the board as files under a door directory, with HOPGAT.DAT
 * naming the two files in PCB by path. Changes to a SampleBoard must therefore come before
 * write_sample_board.
 */
#include "tests/support/sample_board.h"

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace hopgate::testing {

SampleBoard::SampleBoard() {
  caller.first_name("john")
      .full_name("john smith")
      .baud_text("2400 ")
      .connect_text("2400 ")
      .graphics_letter("Y")
      .minutes_left(45);
}

std::string door_setup_text(const std::string& pcboard_sys_path,
                            const std::string& pcboard_dat_path, const SampleBoard& board) {
  // Eight lines, each ended by CR LF on every host; the last three are fixed text.
  return pcboard_sys_path + "\r\n" + pcboard_dat_path + "\r\n" + board.baud_rate + "\r\n" +
         board.log_file_name + "\r\n" + board.log_answer + "\r\nTHE\r\nHERON'S\r\nNEST\r\n";
}

void write_sample_board(const std::string& door_dir, const SampleBoard& board) {
  const std::string pcb_dir = door_dir + "/PCB";
  // This makes door_dir too if needed and accepts existing directories.
  std::filesystem::create_directories(pcb_dir);
  write_host_file(pcb_dir + "/PCBOARD.DAT", board.pcboard_dat.text());
  write_host_file(pcb_dir + "/PCBOARD.SYS", board.caller.bytes());
  write_host_file(door_dir + "/HOPGAT.DAT",
                  door_setup_text(pcb_dir + "/PCBOARD.SYS", pcb_dir + "/PCBOARD.DAT", board));
  write_host_file(door_dir + "/BOARDID.CFG", board.board_id);
}

}  // namespace hopgate::testing
