#include "common/setup_files.h"

#include <optional>
#include <stdexcept>
#include <vector>

#include "common/item_rule.h"
#include "common/seq_file.h"

namespace hopgate {
namespace {

// One value a line, in double quotes where the door's item rule would not read it back as it
// is otherwise.
std::string line_of(const std::string& value) {
  std::optional<std::string> line = line_for_item(value);
  if (!line) throw std::invalid_argument("a setup file cannot hold this value: " + value);
  return *std::move(line);
}

}  // namespace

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

std::vector<std::string> door_setup_lines(const DoorSetup& setup) {
  std::vector<std::string> lines = {line_of(setup.pcboard_sys_path),
                                    line_of(setup.pcboard_dat_path), line_of(setup.baud_rate),
                                    line_of(setup.log_file_name), line_of(setup.log_answer)};
  for (const std::string& word : setup.board_words) lines.push_back(line_of(word));
  return lines;
}

std::vector<std::string> board_identity_lines(const BoardIdentity& identity) {
  return {line_of(identity.board_name), line_of(identity.sysop_first_name),
          line_of(identity.sysop_last_name), line_of(identity.com_port)};
}

}  // namespace hopgate
