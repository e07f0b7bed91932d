#pragma once

#include <chrono>

#include "door/log_files.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/error_lines.h"
#include "host/file_facts.h"
#include "host/file_lock.h"
#include "host/file_operations.h"
#include "host/file_system.h"
#include "host/host_map_file.h"
#include "host/host_names.h"
#include "host/serial_port.h"

namespace hopgate {

// The platform objects a door run works through; only main makes the real ones.
struct DoorPlatform {
  FileSystem& files;
  Screen& screen;
  Clock& clock;
  SerialPorts& serial;
  FileOperations& file_operations;  // files replaced whole: drop file, crash report, usage log
  FileInspector& inspector;         // for the usage log's name
  FileLocks& locks;                 // for the usage log's one update at a time
  ErrorLines& errors;               // standard error: every failure, the usage log's messages
  Timer& timer;                     // the crash screen's pause
  HostNames& names;                 // the host paths in the lines about failures
  const HostMapReading& host_map;   // read by main, which made the objects above with it
  // How long the usage log waits for another node's update; shorter only in tests.
  std::chrono::milliseconds log_lock_wait = kLogLockWait;
};

// The door converter from start to end: takes the host map's failure, if any, as its first
// step's (a map that does not read ends in the crash report as any setup file does); reads
// HOPGAT.DAT, PCBOARD.DAT and PCBOARD.SYS, greets the caller over the serial port, reads
// BOARDID.CFG, writes DORINFO1.DEF and, when asked, puts an entry at the head of the usage log.
// Every failure is told on standard error in one line that names the failure, its code, the file or
// text concerned and the step (failure_line.h), and ends in the crash report (crash screen, pause,
// HOPGAT.ERR). Gives the exit status (door/exit_status.h): kExitDone after a normal end;
// kExitLogMissed when DORINFO1.DEF is complete but the log did not get this run's entry (a refused
// log name, a lock not had, a failed command, or a failure after DORINFO1.DEF that went to the
// crash report); otherwise kExitCrash after a crash report, kExitReportUnwritten when HOPGAT.ERR
// could not be written.
int run_door(DoorPlatform& platform);

}  // namespace hopgate
