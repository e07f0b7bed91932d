#include "common/setup_files.h"

#include "common/seq_file.h"

namespace hopgate {

DoorSetup read_door_setup(FileReader& files) {
  SeqFile file = open_input(files, kDoorSetupName, 0);
  DoorSetup setup;
  setup.pcboard_sys_path = read_item(file);
  setup.pcboard_dat_path = read_item(file);
  setup.baud_rate = read_item(file);
  setup.log_file_name = read_item(file);
  setup.log_answer = read_item(file);
  close(file);
  return setup;
}

BoardIdentity read_board_identity(FileReader& files) {
  SeqFile file = open_input(files, kBoardIdentityName, 0);
  BoardIdentity identity;
  identity.board_name = read_item(file);
  identity.sysop_first_name = read_item(file);
  identity.sysop_last_name = read_item(file);
  identity.com_port = read_item(file);
  close(file);
  return identity;
}

void write_door_setup(FileWriter& files, const DoorSetup& setup) {
  SeqFile file = open_output(files, kDoorSetupWrittenName);
  write_line(file, setup.pcboard_sys_path);
  write_line(file, setup.pcboard_dat_path);
  write_line(file, setup.baud_rate);
  write_line(file, setup.log_file_name);
  write_line(file, setup.log_answer);
  for (const std::string& word : setup.board_words) write_line(file, word);
  close(file);
}

void write_board_identity(FileWriter& files, const BoardIdentity& identity) {
  SeqFile file = open_output(files, kBoardIdentityName);
  write_line(file, identity.board_name);
  write_line(file, identity.sysop_first_name);
  write_line(file, identity.sysop_last_name);
  write_line(file, identity.com_port);
  close(file);
}

}  // namespace hopgate
