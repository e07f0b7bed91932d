#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/pcboard_dat.h"
#include "common/setup_files.h"
#include "host/console.h"
#include "host/io_failure.h"
#include "host/serial_port.h"

namespace hopgate {

// The version line; the screen copy has one space more before "Version" than the caller's.
std::string version_line(int spaces);

// The settings text for the caller's line: PCBOARD.DAT's device designation (with its
// colon), the setup's speed and the fixed line settings, with nothing added between them.
std::string port_settings_text(const DoorSetup& setup, const PcbDatItems& items);

// Told the failure of a port that could not be opened, where the banner goes on without it.
using PortSkipped = std::function<void(const IoError&)>;

// Greets the caller: shows the version line on a cleared screen, opens the serial port,
// sends the caller the version line, six lines of one space and "Door Now Loading!", shows
// the loading notice in yellow after eight empty lines, and closes the port. Only plain text
// goes to the port. A failure of the port is raised to the caller of this function, except
// that with `skip_unopened` given (a caller at the board's own console, whose line may not
// be there) a port that cannot be opened is told to it and the screen shows the banner all
// the same; a port that opens gets the banner, and its later failures are raised.
void send_caller_banner(Screen& screen, SerialPorts& ports, const DoorSetup& setup,
                        const PcbDatItems& items, const PortSkipped& skip_unopened = {});

}  // namespace hopgate
