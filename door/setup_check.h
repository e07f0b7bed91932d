#pragma once

#include "host/console.h"
#include "host/file_facts.h"
#include "host/file_system.h"
#include "host/host_map_file.h"
#include "host/host_names.h"
#include "host/setup_probe.h"

namespace hopgate {

// The exit statuses of a check of the setup.
inline constexpr int kCheckPassed = 0;
inline constexpr int kCheckFailed = 1;

// What a check of the setup works through: it reads files and looks at the port and the
// directories, and writes nothing.
struct CheckPlatform {
  FileReader& files;
  FileInspector& inspector;  // the log name's file, the door's own files, the save's mark
  Screen& screen;            // the check's lines
  SetupProbe& probe;
  HostNames& names;
  const HostMapReading& host_map;  // read by main, which made the objects above with it
};

// Checks, as a run would meet them and without sending, writing or showing the crash screen:
// the host map (which one was read, or that there is none; where it does not read, nothing
// else is checked), HOPGAT.DAT (five items), PCBOARD.DAT (106 items), PCBOARD.SYS (128 bytes), the
// speed on line 3 of HOPGAT.DAT (one the host can set), the port of PCBOARD.DAT's item 52 (a device
// that opens as a terminal; its settings are left as they were; where the host reaches ports in
// more than one way, such as a FOSSIL driver or the UART on DOS, a line more says which this one
// has), BOARDID.CFG (four items),
// the installer's mark of a save that did not end (kSaveMarkName: a failure while it stands),
// DORINFO1.DEF (nothing there, or a regular file or a link to one, and a file can be created
// in the door directory), with logging on the log name (one the usage log may keep:
// check_log_name) and its directory, and HOPGAT.ERR as DORINFO1.DEF. Shows one line for each
// on the screen:
// "hopgat: ok: ..." or the failure as a run tells it (failure_line.h); a check that needs a file
// that could not be read is "hopgat: not checked: ...". What a run takes as it is but a sysop may
// not have meant is told in a line "hopgat: note: ..." that does not fail the check: a log
// answer other than Y, y, N or n (which keeps no log), a port on line 4 of BOARDID.CFG that names
// no COM port, a usage log on a system whose file locks cannot keep nodes apart, a path on line 1
// or 2 of HOPGAT.DAT that ends in a blank, and a port (or its speed) that cannot be had when
// PCBOARD.SYS is a local caller's record, for which a run goes on without the port. A port that
// is a link that leads nowhere is told with the word that a telnet bridge makes its link only
// during a call. Gives kCheckPassed when every check is ok, kCheckFailed otherwise.
int check_setup(CheckPlatform& platform);

}  // namespace hopgate
