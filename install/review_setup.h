#pragma once

#include "common/setup_files.h"
#include "install/run_installer.h"

namespace hopgate {

enum class SetupOutcome { Saved, Aborted };

// Shows the setup as it will be stored and asks to save or abort, again and again on a
// cleared screen until the answer is S, s, a or A; then saves or aborts. Raises KeyboardEnded
// when the keyboard input ends, and the file layer's failures of the save.
SetupOutcome review_setup(InstallerPlatform& platform, const DoorSetup& setup,
                          const BoardIdentity& identity);

}  // namespace hopgate
