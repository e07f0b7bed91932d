#pragma once

#include "common/setup_files.h"
#include "door/caller_record.h"
#include "door/command_interpreter.h"
#include "host/clock.h"
#include "host/file_system.h"

namespace hopgate {

// The working files of a logging run, always in the current directory: the log as it stood
// before the run, and the new entry alone.
inline constexpr const char* kLogKeepFileName = "hoplog.hol";
inline constexpr const char* kLogEntryFileName = "hoplog.WAI";

// With the log answer "Y" or "y", puts a six-line entry for this caller at the head of the log
// file named in the setup: a keep file left by an earlier run is deleted, the old log is
// copied to the keep file, the entry is written to
// the entry file, the two are joined into the log (unless the log is there and the copy to
// the keep file failed), and both working files are deleted. Any other answer does nothing.
// Raises IoError when the entry file cannot be created or written; what the commands do is
// theirs alone.
void write_usage_log(FileSystem& files, CommandRunner& commands, Clock& clock,
                     const DoorSetup& setup, const CallerIdentity& caller);

}  // namespace hopgate
