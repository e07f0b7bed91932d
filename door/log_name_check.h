#pragma once

#include <string>

#include "common/setup_files.h"
#include "host/file_facts.h"
#include "host/io_failure.h"

namespace hopgate {

// A log name that the usage log step does not use: the IoError's subject is the name as the
// setup gives it, and the reason says why.
class LogNameRefused : public IoError {
 public:
  LogNameRefused(IoFailure failure, std::string log_name, std::string reason);
  const std::string& reason() const noexcept { return reason_; }
  // "Path/File access error (75): /dev/null: a device, not a regular file"
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string reason_;
  std::string message_;
};

// Raises LogNameRefused unless the log named on line 4 of HOPGAT.DAT may be kept: the name
// must be one that the log's command lines carry as one file name (not empty, no blank, no
// +: BadFileName), and must lead to a regular file or to nothing yet, never to a directory,
// device, FIFO, socket, a link that leads nowhere or a link on the way that another user
// made (FileKind::UntrustedLink, told with the link and its owner), nor to one of the door's
// own files (HOPGAT.DAT, BOARDID.CFG, DORINFO1.DEF, HOPGAT.ERR, the working files, the lock
// file, the installer's hopinst.sav, or the PCBOARD.SYS and PCBOARD.DAT that the setup
// names), nor to a file that has the name of one a door directory holds (HOPGAT.DAT,
// BOARDID.CFG, PCBOARD.SYS, PCBOARD.DAT, DORINFO1.DEF, HOPGAT.ERR in any case, in any
// directory, after every link): PathFileAccessError. Looks only;
// nothing is opened or changed. Raises the inspector's IoError when the name cannot be
// looked at.
void check_log_name(FileInspector& files, const DoorSetup& setup);

// The same check for the log as it was pinned for the run's change (`log`, the facts of the
// pinned entry): raises LogNameRefused unless it is a regular file or nothing yet and none of
// the door's own files, as those names lead now. The name itself is not looked at again.
void check_pinned_log(FileInspector& files, const DoorSetup& setup, const FileFacts& log);

}  // namespace hopgate
