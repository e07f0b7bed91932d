#pragma once

#include "common/setup_files.h"
#include "host/console.h"
#include "host/file_system.h"

namespace hopgate {

// Shows the saving notice, writes "hopgat.dat" and then BOARDID.CFG whole (an existing file
// that matches a name without regard to case is the one replaced), and shows the completion
// screen. A file failure is raised at once; the completion screen is then not shown.
void save_setup(FileWriter& files, Screen& screen, const DoorSetup& setup,
                const BoardIdentity& identity);

// Shows the abort screen. Opens no file.
void abort_setup(Screen& screen);

}  // namespace hopgate
