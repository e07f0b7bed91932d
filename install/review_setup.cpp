#include "install/review_setup.h"

#include <string>

#include "common/console.h"
#include "common/visible_text.h"
#include "install/save_setup.h"

namespace hopgate {
namespace {

// The review screen, in the colour already in force. The board-name words are stored but not
// shown. A control character in a value (an arrow key typed into an answer) is shown as such:
// the terminal would otherwise act on it and the value would look right.
void show_review(Screen& screen, const DoorSetup& setup, const BoardIdentity& identity) {
  screen.clear_screen();
  print_line(screen, "Here is the information as it will show up in your config files");
  print_line(screen, std::string(63, '-'));
  print_line(screen, {"BBS Name : ", visible_text(identity.board_name)});
  print_line(screen, {"SysOp First Name : ", visible_text(identity.sysop_first_name)});
  print_line(screen, {"SysOp Last Name  : ", visible_text(identity.sysop_last_name)});
  print_line(screen, {"Do you want a LOG file  ", visible_text(setup.log_answer)});
  print_line(screen, {"Log File name : ", visible_text(setup.log_file_name)});
  print_line(screen, {"Baud Rate : ", visible_text(setup.baud_rate)});
  print_line(screen, {"COM Port : ", visible_text(identity.com_port)});
  print_line(screen, {"PCBOARD.DAT file name/location :", visible_text(setup.pcboard_dat_path)});
  print_line(screen, {"PCBOARD.SYS file name/location :", visible_text(setup.pcboard_sys_path)});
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
      save_setup({platform.files, platform.file_operations, platform.inspector, platform.signals},
                 platform.screen, setup, identity);
      return SetupOutcome::Saved;
    }
    if (answer == "a" || answer == "A") {
      abort_setup(platform.screen);
      return SetupOutcome::Aborted;
    }
  }
}

}  // namespace hopgate
