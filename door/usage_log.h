#pragma once

#include <chrono>

#include "common/setup_files.h"
#include "door/caller_record.h"
#include "door/command_interpreter.h"
#include "door/log_files.h"
#include "door/log_messages.h"
#include "host/clock.h"
#include "host/file_facts.h"
#include "host/file_lock.h"
#include "host/file_operations.h"
#include "host/file_system.h"
#include "host/host_names.h"

namespace hopgate {

// What the log step works through.
struct UsageLogPlatform {
  FileReader& files;             // to look whether the keep file and the log are there
  FileOperations& replacements;  // the entry file
  FileInspector& inspector;
  FileLocks& locks;
  CommandRunner& commands;
  LogMessages& messages;
  Clock& clock;
  HostNames& names;  // the host path of a file named in a failure, as --check shows it
  std::chrono::milliseconds lock_wait = kLogLockWait;
};

enum class LogOutcome {
  NotAsked,  // the setup does not ask for logging
  Made,      // the entry is at the head of the log
  Missed,    // no entry, or not all went well; the sysop has been told why
};

// With the log answer "Y" or "y", puts a six-line entry for this caller at the head of the log
// file named in the setup; any other answer does nothing. A log name that check_log_name
// refuses is told and left alone. Otherwise the log's name is pinned (FileOperations::pin)
// and checked again as pinned (check_pinned_log); holding the lock in the pinned directory
// (FileLocks::lock_in, kLogLockFileName, waited for at most `lock_wait`) from before the first
// command to after the last, the pinned entry is looked at again (PinnedFile::look_again) and
// checked as it is then, and the commands act on that pinned file wherever they name the log;
// working files left by a cut-off run are deleted, the old log is copied to the keep file, the
// entry is written to the entry file, the two are joined into the log (unless the log is there and
// did not reach the keep file), and both working files are deleted. The log's directory is flushed
// after the lock is let go (PinnedFile::flush_directory). A refused name, a lock not had, a log
// whose pinned entry came to hold another file (the join then not made), and a command that
// failed are told and give Missed; each is told in one line after a head ("Usage log refused,
// no entry made: ") as a failure line of the run, naming the file as the setup names it and
// its host path, as --check does (LogMessages::tell_failure). Raises IoError when the entry file
// cannot be created or written (the lock is let go, the log is untouched).
LogOutcome write_usage_log(UsageLogPlatform& platform, const DoorSetup& setup,
                           const CallerIdentity& caller);

}  // namespace hopgate
