#include "door/run_door.h"

int main() {
  auto files = hopgate::make_host_file_system();
  auto screen = hopgate::make_host_screen();
  auto clock = hopgate::make_host_clock();
  auto serial = hopgate::make_host_serial_ports();
  auto file_operations = hopgate::make_host_file_operations();
  hopgate::DoorPlatform platform{*files, *screen, *clock, *serial, *file_operations};
  return hopgate::run_door(platform);
}
