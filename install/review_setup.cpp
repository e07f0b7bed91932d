#include "install/review_setup.h"

#include <string>

#include "common/console.h"
#include "install/save_setup.h"

namespace hopgate {
namespace {

// The review screen, in the colour already in force. The board-name words are stored but not
// shown.
void show_review(Screen& screen, const DoorSetup& setup, const BoardIdentity& identity) {
  screen.clear_screen();
  print_line(screen, "Here is the information as it will show up in your config files");
  print_line(screen, std::string(63, '-'));
  print_line(screen, {"BBS Name : ", identity.board_name});
  print_line(screen, {"SysOp First Name : ", identity.sysop_first_name});
  print_line(screen, {"SysOp Last Name  : ", identity.sysop_last_name});
  print_line(screen, {"Do you want a LOG file  ", setup.log_answer});
  print_line(screen, {"Log File name : ", setup.log_file_name});
  print_line(screen, {"Baud Rate : ", setup.baud_rate});
  print_line(screen, {"COM Port : ", identity.com_port});
  print_line(screen, {"PCBOARD.DAT file name/location :", setup.pcboard_dat_path});
  print_line(screen, {"PCBOARD.SYS file name/location :", setup.pcboard_sys_path});
  print_line(screen, "");
  print_line(screen, "");
}

}  // namespace

SetupOutcome review_setup(InstallerPlatform& platform, const DoorSetup& setup,
                          const BoardIdentity& identity) {
  for (;;) {
    show_review(platform.screen, setup, identity);
    const std::string answer =
        ask(platform.screen, platform.keyboard, "Would you like to [A]bort or [S]ave this setup? ");
    if (answer == "S" || answer == "s") {
      save_setup(platform.files, platform.screen, setup, identity);
      return SetupOutcome::Saved;
    }
    if (answer == "a" || answer == "A") {
      abort_setup(platform.screen);
      return SetupOutcome::Aborted;
    }
  }
}

}  // namespace hopgate
