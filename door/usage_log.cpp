#include "door/usage_log.h"

#include <string>

#include "common/clock_text.h"
#include "common/io_failure.h"
#include "common/seq_file.h"
#include "door/line_safe.h"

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

}  // namespace

void write_usage_log(FileSystem& files, CommandRunner& commands, Clock& clock,
                     const DoorSetup& setup, const CallerIdentity& caller) {
  if (setup.log_answer != "Y" && setup.log_answer != "y") return;

  // One reading of the clock for both lines, so that a run at midnight cannot stamp the
  // time of one day with the date of the next.
  const LocalTime now = clock.now();
  const std::string time_line = "Time: " + time_text(now);
  const std::string date_line = "Date: " + date_text(now);
  const std::string stars(36, '*');

  // A keep file that is there already was left by an earlier run that was cut off after
  // joining its entry into the log, so it lacks that entry. Were the copy below to fail, the
  // join would take it for this run's copy and replace the log with it, losing the earlier
  // entry; it goes first, so that only this run's copy can make the keep file.
  if (!file_missing(files, kLogKeepFileName)) commands.run_command("del hoplog.hol");
  commands.run_command("copy " + setup.log_file_name + " hoplog.hol");

  SeqFile entry = open_output(files, kLogEntryFileName);
  write_line(entry, stars);
  write_line(entry, "Program Used:");
  write_line(entry, time_line);
  write_line(entry, date_line);
  write_line(entry, "Used By: " + line_safe(caller.first_name) + " " + line_safe(caller.last_name));
  write_line(entry, stars);
  close(entry);

  // The join skips a missing keep file, which is right on first use only. A log that is there
  // but did not reach the keep file (unreadable, or no room for the copy here) would be
  // replaced by the new entry alone; it is left as it was instead, without this entry.
  const bool log_kept = !file_missing(files, kLogKeepFileName) ||
                        file_missing(files, command_file_name(setup.log_file_name));
  if (log_kept) commands.run_command("copy hoplog.wait+hoplog.hol " + setup.log_file_name);
  commands.run_command("del hoplog.wai");
  commands.run_command("del hoplog.hol");
}

}  // namespace hopgate
