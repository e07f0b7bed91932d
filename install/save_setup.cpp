#include "install/save_setup.h"

#include "common/console.h"

namespace hopgate {

void save_setup(FileWriter& files, Screen& screen, const DoorSetup& setup,
                const BoardIdentity& identity) {
  screen.clear_screen();
  screen.set_color(10);
  print_line(screen, "Saving DATA Files... ");
  screen.set_color(26);
  print_line(screen, "Please wait . . . . ");
  print_line(screen, "");
  write_door_setup(files, setup);
  write_board_identity(files, identity);
  screen.clear_screen();
  screen.set_color(26);
  print_line(screen, "Installation Complete! Enjoy using Hopgate!");
  for (int i = 0; i < 3; ++i) print_line(screen, "");
}

void abort_setup(Screen& screen) {
  screen.clear_screen();
  screen.set_color(28);
  print_line(screen, "ABORTED!");
  screen.set_color(10);
  print_line(screen, "");
  print_line(screen, "Installation of Hopgate was NOT performed!");
  print_line(screen, "");
  screen.set_color(11);
  print_line(screen, "Exiting...");
}

}  // namespace hopgate
