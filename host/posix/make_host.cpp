// The real platform objects of a POSIX host.
#include <cstdio>

#include "host/clock.h"
#include "host/console.h"
#include "host/file_operations.h"
#include "host/file_system.h"
#include "host/posix/posix_clock.h"
#include "host/posix/posix_file_system.h"
#include "host/posix/terminal_screen.h"

namespace hopgate {

std::unique_ptr<FileSystem> make_host_file_system() { return std::make_unique<PosixFileSystem>(); }

std::unique_ptr<FileOperations> make_host_file_operations() {
  return std::make_unique<PosixFileSystem>();
}

std::unique_ptr<Screen> make_host_screen() { return std::make_unique<TerminalScreen>(stdout); }

std::unique_ptr<Clock> make_host_clock() { return std::make_unique<PosixClock>(); }

}  // namespace hopgate
