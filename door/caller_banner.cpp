#include "door/caller_banner.h"

#include "common/console.h"
#include "common/port_settings.h"
#include "common/seq_file.h"

namespace hopgate {
namespace {

constexpr int kVersionColor = 10;  // light green
constexpr int kLoadingColor = 14;  // yellow
constexpr std::string_view kLoadingNotice = "Door Now Loading!";

}  // namespace

std::string version_line(int spaces) {
  return "`Hopgate!'" + std::string(static_cast<std::size_t>(spaces), ' ') +
         "Version 4.6 Beta 11/25/90 13:54:40";
}

std::string port_settings_text(const DoorSetup& setup, const PcbDatItems& items) {
  return items.serial_device + setup.baud_rate + std::string(kDoorLineSettings);
}

void send_caller_banner(Screen& screen, SerialPorts& ports, const DoorSetup& setup,
                        const PcbDatItems& items, const PortSkipped& skip_unopened) {
  screen.clear_screen();
  screen.set_color(kVersionColor);
  print_line(screen, version_line(7));
  std::optional<SeqFile> port;
  const std::string settings = port_settings_text(setup, items);
  // A run that goes on without the port asks first whether there is one, so that a port
  // that is not there is told without its failure being raised.
  std::unique_ptr<IoError> absent;
  try {
    if (skip_unopened) absent = ports.absent_port(parse_port_settings(settings));
    if (!absent) port = open_serial(ports, settings);
  } catch (const IoError& error) {
    if (!skip_unopened) throw;
    screen.flush();  // the version line before the note on standard error
    skip_unopened(error);
  }
  if (absent) {
    screen.flush();
    skip_unopened(*absent);
  }
  // Each line for the caller goes only where there is a port.
  const auto send = [&port](std::string_view text) {
    if (port) write_line(*port, text);
  };
  send(version_line(6));
  for (int i = 0; i < 3; ++i) send(" ");
  for (int i = 0; i < 3; ++i) print_line(screen, "");
  for (int i = 0; i < 3; ++i) send(" ");
  for (int i = 0; i < 5; ++i) print_line(screen, "");
  screen.set_color(kLoadingColor);
  print_line(screen, kLoadingNotice);
  send(kLoadingNotice);
  // The whole screen goes out in one piece, before the line is written and waited for.
  screen.flush();
  if (port) close(*port);
}

}  // namespace hopgate
