#include "door/run_door.h"

int main() {
  auto files = hopgate::make_host_file_system();
  auto screen = hopgate::make_host_screen();
  auto clock = hopgate::make_host_clock();
  auto serial = hopgate::make_host_serial_ports();
  hopgate::DoorPlatform platform{*files, *screen, *clock, *serial};
  return hopgate::run_door(platform);
}
