#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "host/host_map.h"

namespace hopgate {

// What a name leads to, after following symbolic links.
enum class FileKind {
  Missing,     // nothing of that name (yet): a file may be made there
  Regular,     // a regular file, or a link that leads to one
  Directory,   // a directory, or a link that leads to one
  Device,      // a character or block device
  Fifo,        // a named pipe
  Socket,      // a local socket
  BrokenLink,  // a link that leads to nothing (dangling, or a loop of links)
  // A link on the way that belongs to another user than the process's own or the system's
  // administrator: not followed, since whoever made it could lead the name to any file.
  UntrustedLink,
  Other,  // anything else the host has
};

// The facts about one name that decide whether a file may be kept there.
struct FileFacts {
  FileFacts() = default;
  FileFacts(FileKind kind_of, std::string identity_of, std::string final_name_of = {},
            std::string untrusted_link_of = {})
      : kind(kind_of),
        identity(std::move(identity_of)),
        final_name(std::move(final_name_of)),
        untrusted_link(std::move(untrusted_link_of)) {}

  FileKind kind = FileKind::Missing;
  // Equal for two names exactly when they lead to the same file: for a file that exists its
  // identity on the host (device and file number on POSIX, volume and file index on
  // Windows); for a missing one the full name it would be made under, folded as the host
  // matches names. Empty when nothing can be said, as for a name whose directory is missing.
  std::string identity;
  // The last name of the file the name leads to, after every link, as the host spells it
  // (for a missing file, the name it would be made under): what tells which file it is when
  // its directory is another door's. Empty when nothing can be said.
  std::string final_name;
  // With UntrustedLink: which link, and whose, as the host tells it ("/srv/logs/HOPGAT.LOG,
  // a link of user 65534").
  std::string untrusted_link;
};

// Looks at names without opening, changing or creating anything.
class FileInspector {
 public:
  virtual ~FileInspector() = default;
  // The facts of the file that the DOS-style `dos_name` leads to. Raises IoError only when the
  // name cannot be a file name at all (BadFileName) or the host refuses to look
  // (PermissionDenied, ...); a missing directory on the way gives Missing with no identity.
  virtual FileFacts inspect(std::string_view dos_name) = 0;
};

// The file inspector of this host, through the drives of `map`.
std::unique_ptr<FileInspector> make_host_file_inspector(const HostMap& map);

}  // namespace hopgate
