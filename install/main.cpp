#include "install/run_installer.h"

int main() {
  auto files = hopgate::make_host_file_system();
  auto screen = hopgate::make_host_screen();
  auto keyboard = hopgate::make_host_keyboard();
  hopgate::InstallerPlatform platform{*files, *screen, *keyboard};
  return hopgate::run_installer(platform);
}
