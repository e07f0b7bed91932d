#pragma once

#include <string>
#include <string_view>

#include "common/pcboard_dat.h"
#include "common/setup_files.h"
#include "host/host_map_file.h"
#include "host/host_names.h"
#include "host/io_failure.h"

namespace hopgate {

// What one step of the door works on and does, for the sysop's one line about how it went.
struct DoorStep {
  enum class Kind {
    File,        // works on the file `file`
    SerialPort,  // opens the port that `designation` and `speed` make
    Speed,       // takes `speed` as a line speed
  };
  Kind kind = Kind::File;
  std::string file;         // File: the name as the setup gives it (or the door's own name)
  std::string doing;        // "reading PCBOARD.DAT named on line 2 of HOPGAT.DAT"
  std::string short_input;  // File: what running out of input means ("it holds fewer ...")
  std::string designation;  // SerialPort: item 52 of PCBOARD.DAT, as read
  std::string speed;        // SerialPort, Speed: line 3 of HOPGAT.DAT, as read
};

// The steps of a door run, in their order, and the crash report's own.
DoorStep host_map_step(const HostMapReading& reading);
DoorStep door_setup_step();
DoorStep pcboard_dat_step(const DoorSetup& setup);
DoorStep caller_record_step(const DoorSetup& setup);
DoorStep port_speed_step(const DoorSetup& setup);
DoorStep caller_banner_step(const DoorSetup& setup, const PcbDatItems& items);
DoorStep board_identity_step();
DoorStep drop_file_step();
DoorStep usage_log_step(const DoorSetup& setup);
// A command line that the usage log step runs ("copy hoplog.wait+hoplog.hol HOPGAT.LOG"); the
// file is its last word, for a failure that names none.
DoorStep log_command_step(std::string_view command_line);
DoorStep crash_report_step();
// The check for the installer's mark of a save that did not end.
DoorStep save_mark_step();

// The line for a failure in `step`:
//   hopgat: NAME (CODE): SUBJECT, DOING
// where SUBJECT is, for a file, its name as given and the host path it leads to when that
// differs ("C:\PCB\PCBOARD.DAT (/PCB/PCBOARD.DAT)"), and otherwise what was wrong with which text
// ("speed 960 on line 3 of HOPGAT.DAT is not one the serial line can take"). Running out of
// input adds what that means for the file, a line too long to read which line it is, a refused
// log name the reason it was refused, a port failure its reason (PortError: "no such device",
// "in use by another program"). Every text
// from the setup or the host is shown with visible_text, and a name or value in quotes when
// blanks at its edges would not be seen otherwise (shown_value).
std::string failure_line(const IoError& error, const DoorStep& step, HostNames& names);

// The note for a local caller's port that could not be opened and was skipped:
//   hopgat: note: a local caller, so the port was skipped: NAME (CODE): SUBJECT, DOING
std::string port_skipped_line(const IoError& error, const DoorStep& step, HostNames& names);

// The line for a failure that carries no failure code: "hopgat: WHAT, DOING".
std::string failure_line(std::string_view what, const DoorStep& step);

// The line for a step that went well, in the same form: "hopgat: ok: SUBJECT, DOING".
std::string ok_line(const DoorStep& step, HostNames& names);

// The line for a file of a File step that stands as a run would not fail on but the sysop has
// to hear of: "hopgat: SUBJECT STATE, DOING" ("hopinst.sav (/bbs/door/hopinst.sav) is there:
// ..."), the subject as in a failure line.
std::string file_state_line(const DoorStep& step, std::string_view state, HostNames& names);

// The line for a step that could not be tried: "hopgat: not checked: DOING (REASON)".
std::string not_checked_line(const DoorStep& step, std::string_view reason);

// The speed text of line 3 of HOPGAT.DAT as a number of bits per second, by the rule that
// the port settings text is read with: one to nine decimal digits, not all zero. Zero when it
// is none.
long speed_from_text(std::string_view text);

// Whether a port designation is of the form a port settings text needs: a name and then its
// closing colon, with nothing after it.
bool designation_well_formed(std::string_view designation);

}  // namespace hopgate
