#pragma once

#include "host/console.h"
#include "host/file_facts.h"
#include "host/file_operations.h"
#include "host/file_system.h"
#include "host/termination_signals.h"

namespace hopgate {

// The platform objects the installer works through; only main makes the real ones.
struct InstallerPlatform {
  FileSystem& files;                // PCBOARD.DAT and the earlier setup are read through it
  FileOperations& file_operations;  // the setup files are replaced through it
  FileInspector& inspector;         // finds the mark of a save that did not end
  TerminationSignals& signals;      // held off while the setup files are replaced
  Screen& screen;
  Keyboard& keyboard;
};

// The installer's exit statuses.
inline constexpr int kInstallSaved = 0;       // both setup files written
inline constexpr int kInstallFailed = 1;      // a file failure, shown with its code and file
inline constexpr int kInstallAborted = 2;     // the sysop aborted at the review; nothing written
inline constexpr int kInstallInputEnded = 3;  // the keyboard input ended first; nothing written

// The whole installer: the title screen (which says so when the mark of an earlier save that
// did not end stands in the current directory), the eleven questions (PCBOARD.DAT read right
// after the first), then the review, which saves or aborts. Gives the exit status. A file
// failure or the end of the keyboard input ends it at once with a message on the screen.
int run_installer(InstallerPlatform& platform);

}  // namespace hopgate
