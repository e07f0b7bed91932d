#pragma once

#include <sys/stat.h>

#include <string>
#include <utility>

#include "host/file_facts.h"
#include "host/host_map.h"
#include "host/io_failure.h"

namespace hopgate {

// The kind of file that `mode` (st_mode) is; never BrokenLink or Missing.
FileKind file_kind(mode_t mode);

// What the open `fd`, of mode `mode` (st_mode), is when it is no regular file: a terminal is
// told from another device.
NotAFile not_a_file(mode_t mode, int fd);

// The identity of the file that `st` describes, as FileFacts gives it.
std::string file_identity(const struct stat& st);

// The identity of a file not yet made at the host path `path`, as FileFacts gives it: the
// full name it would get; empty when its directory cannot be resolved.
std::string missing_file_identity(const std::string& path);

struct WalkedPath;

// The facts of what a walk of a path (trusted_walk.h) found.
FileFacts walked_facts(const WalkedPath& walked);

// Names on this host looked at with lstat and stat, found by DOS-style names (dos_path.h).
class PosixFileInspector : public FileInspector {
 public:
  PosixFileInspector() = default;
  explicit PosixFileInspector(HostMap map) : map_(std::move(map)) {}
  FileFacts inspect(std::string_view dos_name) override;

 private:
  HostMap map_;
};

}  // namespace hopgate
