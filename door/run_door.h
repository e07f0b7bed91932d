#pragma once

#include "host/clock.h"
#include "host/console.h"
#include "host/file_operations.h"
#include "host/file_system.h"

namespace hopgate {

// The platform objects a door run works through; only main makes the real ones.
struct DoorPlatform {
  FileSystem& files;
  Screen& screen;
  Clock& clock;
  FileOperations& file_operations;  // for the usage log's copy and del
};

// The door converter from start to end: reads HOPGAT.DAT, PCBOARD.DAT and PCBOARD.SYS,
// reads BOARDID.CFG, writes DORINFO1.DEF and, when asked, puts an entry at the head of the
// usage log. Gives the exit status: 0 after a normal end, 1 after a failure, which is shown
// on the screen with its code.
int run_door(DoorPlatform& platform);

}  // namespace hopgate
