#pragma once

#include "host/clock.h"
#include "host/console.h"
#include "host/error_output.h"
#include "host/file_operations.h"
#include "host/file_system.h"
#include "host/host_names.h"
#include "host/serial_port.h"

namespace hopgate {

// The platform objects a door run works through; only main makes the real ones.
struct DoorPlatform {
  FileSystem& files;
  Screen& screen;
  Clock& clock;
  SerialPorts& serial;
  FileOperations& file_operations;  // for the usage log's copy and del
  Timer& timer;                     // the crash screen's pause
  ErrorOutput& errors;              // one line for every failure
  HostNames& names;                 // the host paths in those lines
};

// The door converter from start to end: reads HOPGAT.DAT, PCBOARD.DAT and PCBOARD.SYS,
// greets the caller over the serial port, reads BOARDID.CFG, writes DORINFO1.DEF and, when
// asked, puts an entry at the head of the usage log. Every failure is told on standard error
// in one line that names the failure, its code, the file or text concerned and the step, and
// ends in the crash report (crash screen, pause, HOPGAT.ERR). Gives the exit status: 0 after
// a normal end, kCrashExitStatus after a crash report, kReportUnwrittenExitStatus when
// HOPGAT.ERR could not be written.
int run_door(DoorPlatform& platform);

}  // namespace hopgate
