#pragma once

#include "host/clock.h"
#include "host/console.h"
#include "host/file_operations.h"
#include "host/file_system.h"
#include "host/serial_port.h"

namespace hopgate {

// The platform objects a door run works through; only main makes the real ones.
struct DoorPlatform {
  FileSystem& files;
  Screen& screen;
  Clock& clock;
  SerialPorts& serial;
  FileOperations& file_operations;  // files replaced whole: drop file, crash report, usage log
};

// The door converter from start to end: reads HOPGAT.DAT, PCBOARD.DAT and PCBOARD.SYS,
// greets the caller over the serial port, reads BOARDID.CFG, writes DORINFO1.DEF and, when
// asked, puts an entry at the head of the usage log. Every failure ends in the crash report
// (crash screen, pause, HOPGAT.ERR). Gives the exit status: 0 after a normal end,
// kCrashExitStatus after a crash report, kReportUnwrittenExitStatus when HOPGAT.ERR could
// not be written.
int run_door(DoorPlatform& platform);

}  // namespace hopgate
