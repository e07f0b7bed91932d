#pragma once

#include <string>
#include <string_view>

#include "common/pcboard_dat.h"
#include "common/setup_files.h"
#include "host/console.h"
#include "host/serial_port.h"

namespace hopgate {

// The version line; the screen copy has one space more before "Version" than the caller's.
std::string version_line(int spaces);

// The settings text for the caller's line: PCBOARD.DAT's device designation (with its
// colon), the setup's speed and the fixed line settings, with nothing added between them.
std::string port_settings_text(const DoorSetup& setup, const PcbDatItems& items);

// Greets the caller: shows the version line on a cleared screen, opens the serial port,
// sends the caller the version line, six lines of one space and "Door Now Loading!", shows
// the loading notice in yellow after eight empty lines, and closes the port. Only plain text
// goes to the port. A failure of the port is raised to the caller of this function.
void send_caller_banner(Screen& screen, SerialPorts& ports, const DoorSetup& setup,
                        const PcbDatItems& items);

}  // namespace hopgate
