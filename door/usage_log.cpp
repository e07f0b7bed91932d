#include "door/usage_log.h"

#include <string>

#include "common/clock_text.h"
#include "common/seq_file.h"
#include "door/failure_line.h"
#include "door/line_safe.h"
#include "door/log_name_check.h"
#include "host/io_failure.h"

namespace hopgate {
namespace {

// Whether the name plainly names no file. A name that cannot be looked at counts as present.
bool file_missing(FileReader& files, const std::string& name) {
  try {
    files.open_read(name);
    return false;
  } catch (const IoError& error) {
    return error.failure() == IoFailure::FileNotFound || error.failure() == IoFailure::PathNotFound;
  }
}

// Whether anything at all, a dangling link included, is there under the name. A name that
// cannot be looked at counts as present.
bool present(FileInspector& inspector, const char* name) {
  try {
    return inspector.inspect(name).kind != FileKind::Missing;
  } catch (const IoError&) {
    return true;
  }
}

// Hands the pinned log to the commands for as long as it lives.
class PinnedForCommands {
 public:
  PinnedForCommands(CommandRunner& commands, const std::string& name, PinnedFile& file)
      : commands_(commands) {
    commands_.use_pinned(name, &file);
  }
  ~PinnedForCommands() { commands_.use_pinned({}, nullptr); }
  PinnedForCommands(const PinnedForCommands&) = delete;
  PinnedForCommands& operator=(const PinnedForCommands&) = delete;

 private:
  CommandRunner& commands_;
};

constexpr std::string_view kRefused = "Usage log refused, no entry made";
constexpr std::string_view kNotWritten = "Usage log not written, no entry made";

// The log step at `doing` ("looking at"), as its failure lines name it.
DoorStep log_step(const DoorSetup& setup, std::string_view doing) {
  DoorStep step = usage_log_step(setup);
  step.doing = std::string(doing) + " the usage log named on line 4 of HOPGAT.DAT";
  return step;
}

// Tells a failure of the log step after `head`, as a failure line of the run tells it: the
// file as named and its host path, `doing`, and a refusal's reason.
void tell_log_failure(UsageLogPlatform& platform, const DoorSetup& setup, std::string_view head,
                      const IoError& error, std::string_view doing) {
  platform.messages.tell_failure(head, failure_line(error, log_step(setup, doing), platform.names));
}

// Runs `look` at the log's name and gives whether the name may be kept; a refusal, or a name
// that could not be looked at, is told as `doing`.
template <typename Look>
bool name_passes(UsageLogPlatform& platform, const DoorSetup& setup, std::string_view doing,
                 Look&& look) {
  try {
    look();
    return true;
  } catch (const LogNameRefused& refused) {
    tell_log_failure(platform, setup, kRefused, refused, doing);
  } catch (const IoError& error) {
    tell_log_failure(platform, setup, kNotWritten, error, doing);
  }
  return false;
}

std::string seconds_text(std::chrono::milliseconds wait) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
  return std::to_string(whole) + (whole == 1 ? " second" : " seconds");
}

}  // namespace

LogOutcome write_usage_log(UsageLogPlatform& platform, const DoorSetup& setup,
                           const CallerIdentity& caller) {
  if (setup.log_answer != "Y" && setup.log_answer != "y") return LogOutcome::NotAsked;
  FileReader& files = platform.files;
  CommandRunner& commands = platform.commands;
  const std::string& log = setup.log_file_name;

  // One reading of the clock for both lines, so that a run at midnight cannot stamp the
  // time of one day with the date of the next.
  const LocalTime now = platform.clock.now();
  const std::string time_line = "Time: " + time_text(now);
  const std::string date_line = "Date: " + date_text(now);
  const std::string stars(36, '*');

  if (!name_passes(platform, setup, "looking at",
                   [&] { check_log_name(platform.inspector, setup); })) {
    return LogOutcome::Missed;
  }

  // The log is found once and checked as found: the lock is taken in the directory found
  // here, and the commands read and replace that very file, and refuse it when its entry
  // holds another file by then (a name in a directory others may write can be turned into a
  // link to any file meanwhile).
  std::unique_ptr<PinnedFile> pinned;
  if (!name_passes(platform, setup, "looking at", [&] {
        pinned = platform.replacements.pin(command_file_name(log));
        check_pinned_log(platform.inspector, setup, pinned->facts());
      })) {
    return LogOutcome::Missed;
  }

  // Every run that updates this log, from this door directory or another, takes this lock
  // first: the working files here and the log there are one run's alone until it lets go.
  const std::string taking_lock =
      "taking the lock file " + std::string(kLogLockFileName) + " beside";
  std::unique_ptr<HeldLock> lock;
  try {
    lock = platform.locks.lock_in(command_file_name(log), *pinned, kLogLockFileName,
                                  platform.lock_wait);
  } catch (const IoError& error) {
    tell_log_failure(platform, setup, kNotWritten, error, taking_lock);
    return LogOutcome::Missed;
  }
  if (lock == nullptr) {
    platform.messages.tell_failure(
        "Usage log busy, no entry made",
        file_state_line(log_step(setup, taking_lock),
                        "was held by another run for " + seconds_text(platform.lock_wait),
                        platform.names));
    return LogOutcome::Missed;
  }
  // Until the lock was had, other runs replaced the log by rename: the pinned entry is looked
  // at again, in the directory pinned, and what it holds now is the file checked and used.
  if (!name_passes(platform, setup, "looking again, under its lock, at",
                   [&] { check_pinned_log(platform.inspector, setup, pinned->look_again()); })) {
    return LogOutcome::Missed;
  }
  PinnedForCommands pinned_for_commands(commands, command_file_name(log), *pinned);

  const std::string join = "copy hoplog.wait+hoplog.hol " + log;
  bool all_done = true;
  bool changed = false;
  auto run = [&](const std::string& command_line) {
    try {
      if (!commands.run_command(command_line)) all_done = false;
    } catch (const PinnedFileChanged&) {
      all_done = false;
      changed = true;
      const LogNameRefused refused(IoFailure::PathFileAccessError, log,
                                   "another file than the one checked is there now");
      tell_log_failure(platform, setup, kRefused, refused, "replacing");
    }
  };
  // Working files that are there already were left by a run that was cut off. Its keep file
  // lacks the entry that run may have joined into the log: were the copy below to fail, the
  // join would take it for this run's copy and lose that entry. It goes first, so that only
  // this run's copy can make the keep file, and so does its entry file (or whatever was
  // planted under its name, such as a link), so that this run makes its own anew.
  if (present(platform.inspector, kLogKeepFileName)) run("del hoplog.hol");
  if (present(platform.inspector, kLogEntryFileName)) run("del hoplog.wai");
  run("copy " + log + " hoplog.hol");

  if (!changed) {
    SeqFile entry = open_replacement(platform.replacements, kLogEntryFileName);
    write_line(entry, stars);
    write_line(entry, "Program Used:");
    write_line(entry, time_line);
    write_line(entry, date_line);
    write_line(entry,
               "Used By: " + line_safe(caller.first_name) + " " + line_safe(caller.last_name));
    write_line(entry, stars);
    close(entry);

    // The join skips a missing keep file, which is right on first use only. A log that is
    // there but did not reach the keep file (unreadable, or no room for the copy here) would
    // be replaced by the new entry alone; it is left as it was instead, without this entry.
    const bool log_kept =
        !file_missing(files, kLogKeepFileName) || pinned->facts().kind == FileKind::Missing;
    if (log_kept) {
      run(join);
    } else {
      all_done = false;
    }
  }
  run("del hoplog.wai");
  run("del hoplog.hol");

  // The new log is whole and in place: the next run may go on while this one waits for the
  // disk to take the log's new name, which the join left to the pin for that reason.
  lock.reset();
  try {
    pinned->flush_directory();
  } catch (const IoError& error) {
    // The log is in place, but a crash now could still undo its new name.
    tell_log_failure(platform, setup, "Usage log not safe on the disk yet", error,
                     "writing to the disk the directory of");
    all_done = false;
  }
  return all_done ? LogOutcome::Made : LogOutcome::Missed;
}

}  // namespace hopgate
