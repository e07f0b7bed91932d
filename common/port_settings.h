#pragma once

#include <string_view>

#include "host/serial_port.h"

namespace hopgate {

// The line settings that follow the speed in every port settings text the door gives:
// no parity, 8 data bits, 1 stop bit, RTS not raised, carrier and data-set-ready not waited
// for, a LF after every CR.
inline constexpr std::string_view kDoorLineSettings = ",N,8,1,RS,CD,DS,LF";

// Reads a port settings text: the device designation up to and including its colon, the
// speed in bits per second as decimal digits, then exactly kDoorLineSettings
// ("COM1:2400,N,8,1,RS,CD,DS,LF"). Raises DeviceUnavailable when no designation ends in a
// colon, IllegalFunctionCall for a speed or a setting that the layer does not take.
SerialLine parse_port_settings(std::string_view text);

}  // namespace hopgate
