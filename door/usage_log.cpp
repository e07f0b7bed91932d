#include "door/usage_log.h"

#include <string>

#include "common/clock_text.h"
#include "common/seq_file.h"
#include "door/line_safe.h"

namespace hopgate {

void write_usage_log(FileWriter& files, CommandRunner& commands, Clock& clock,
                     const DoorSetup& setup, const CallerIdentity& caller) {
  if (setup.log_answer != "Y" && setup.log_answer != "y") return;

  // One reading of the clock for both lines, so that a run at midnight cannot stamp the
  // time of one day with the date of the next.
  const LocalTime now = clock.now();
  const std::string time_line = "Time: " + time_text(now);
  const std::string date_line = "Date: " + date_text(now);
  const std::string stars(36, '*');

  commands.run_command("copy " + setup.log_file_name + " hoplog.hol");

  SeqFile entry = open_output(files, kLogEntryFileName);
  write_line(entry, stars);
  write_line(entry, "Program Used:");
  write_line(entry, time_line);
  write_line(entry, date_line);
  write_line(entry, "Used By: " + line_safe(caller.first_name) + " " + line_safe(caller.last_name));
  write_line(entry, stars);
  close(entry);

  commands.run_command("copy hoplog.wait+hoplog.hol " + setup.log_file_name);
  commands.run_command("del hoplog.wai");
  commands.run_command("del hoplog.hol");
}

}  // namespace hopgate
