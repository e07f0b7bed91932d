#pragma once

#include <string>
#include <string_view>

#include "door/log_messages.h"
#include "host/file_operations.h"
#include "host/host_names.h"

namespace hopgate {

// Runs the command lines of the usage log, one at a time, each to its end.
class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Runs one command line; gives whether it did its work. Nothing to do (a copy whose source
  // is missing, a del of a file that is not there) counts as done.
  virtual bool run_command(std::string_view command_line) = 0;
  // From this call on, the commands act on `file` wherever they name `name` (as
  // command_file_name gives it): on the file as it was pinned, whatever the name leads to by
  // then; nullptr ends that. A command that finds the pinned entry holding another file
  // raises PinnedFileChanged, having changed nothing.
  virtual void use_pinned(std::string_view name, PinnedFile* file) = 0;
};

// The file name a command means by `name`: an extension of more than three characters after
// the point of the last name is cut to three ("hoplog.wait" is "hoplog.wai").
std::string command_file_name(std::string_view name);

// Hopgate's own command interpreter; no shell and no other program is started. It takes:
//   copy SRC DST        DST gets the content of SRC
//   copy A+B+... DST    DST gets the parts joined in that order, byte for byte
//   del NAME            NAME is removed
// The command word may be in any case; blanks separate the operands, so a name is never
// split or interpreted in any other way. A source that is missing makes a copy do nothing;
// a missing part of a join is skipped. DST is replaced only when its new content is complete,
// so a copy that fails or is cut off leaves it as it was. A command that fails or is not
// understood is told in one line and goes no further; a failure names the file, as the setup
// or the command names it, and its host path. A copy to the pinned file is made
// durable (FileReplacement::make_durable): that file is the one the commands keep, while the
// working files last one run.
class BuiltinCommands : public CommandRunner {
 public:
  // `names` gives the host path of the file a failed command names.
  BuiltinCommands(FileOperations& files, LogMessages& messages, HostNames& names)
      : files_(files), messages_(messages), names_(names) {}
  bool run_command(std::string_view command_line) override;
  void use_pinned(std::string_view name, PinnedFile* file) override;

 private:
  bool is_pinned(const std::string& name) const {
    return pinned_ != nullptr && name == pinned_name_;
  }
  bool copy(std::string_view sources, std::string_view target);
  void del(std::string_view name);

  FileOperations& files_;
  LogMessages& messages_;
  HostNames& names_;
  std::string pinned_name_;
  PinnedFile* pinned_ = nullptr;
};

}  // namespace hopgate
