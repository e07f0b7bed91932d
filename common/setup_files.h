#pragma once

#include <array>
#include <string>
#include <vector>

#include "host/file_system.h"

namespace hopgate {

// The name under which the installer writes the door's setup, and the door opens it. Names
// are matched without regard to case, so both reach one file.
inline constexpr const char* kDoorSetupWrittenName = "hopgat.dat";
inline constexpr const char* kDoorSetupName = "HOPGAT.DAT";
inline constexpr const char* kBoardIdentityName = "BOARDID.CFG";

// The installer's mark of a save begun and not ended, in the door directory beside the two
// setup files: left before the first of them is put in place, removed after the second.
// While it stands, HOPGAT.DAT and BOARDID.CFG may come from two different saves.
inline constexpr const char* kSaveMarkName = "hopinst.sav";

// HOPGAT.DAT: the door's own settings, eight lines in this order. The door reads the first
// five only; the board-name words are stored for the sysop's reference.
struct DoorSetup {
  std::string pcboard_sys_path;
  std::string pcboard_dat_path;
  std::string baud_rate;
  std::string log_file_name;
  std::string log_answer;
  std::array<std::string, 3> board_words;
};

// BOARDID.CFG: the board's side of the drop file, four lines in this order.
struct BoardIdentity {
  std::string board_name;
  std::string sysop_first_name;
  std::string sysop_last_name;
  std::string com_port;
};

// Reads the first five items of HOPGAT.DAT in the current directory.
DoorSetup read_door_setup(FileReader& files);

// Reads the first four items of BOARDID.CFG in the current directory.
BoardIdentity read_board_identity(FileReader& files);

// The lines of "hopgat.dat" (eight) and of BOARDID.CFG (four), without their line ends, in
// the order the door reads them: one value a line, an empty value as an empty line, a value
// in double quotes where the item rule needs them to read it back as it is (line_for_item in
// item_rule.h). Raise std::invalid_argument for a value that no line reads back as.
std::vector<std::string> door_setup_lines(const DoorSetup& setup);
std::vector<std::string> board_identity_lines(const BoardIdentity& identity);

}  // namespace hopgate
