#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "host/file_facts.h"
#include "host/host_map.h"
#include "host/io_failure.h"

namespace hopgate {

class PinnedFile;
// Where a pin holds its entry, as this host's own objects act on it (FileLocks::lock_in);
// each host defines it.
struct PinnedPlace;

// The new content of one file, written under a temporary name in that file's own directory
// and put in its place only when complete, so that the file's name always gives either the
// whole old content or the whole new one. The temporary is owner-only until commit.
class FileReplacement {
 public:
  // Without commit, removes the temporary file: the file it was to replace stays as it was.
  virtual ~FileReplacement() = default;
  // Appends the whole content of the existing file `dos_name`, byte for byte. Raises IoError:
  // FileNotFound or PathNotFound when there is no such file (nothing appended then),
  // PathFileAccessError when it is a directory, or the failure of reading or writing
  // (DiskFull, ...), after which the replacement can only be dropped.
  virtual void append_file(std::string_view dos_name) = 0;
  // Appends the whole content of the file that `source` pinned, read through its entry and
  // only while that entry still holds it. Raises FileNotFound when the entry held nothing
  // when pinned and holds nothing now, PinnedFileChanged when it holds anything else than
  // what was pinned (nothing appended then), or the failure of reading or writing.
  virtual void append_pinned(PinnedFile& source) = 0;
  // Appends `bytes` as they are, after everything written or appended before. Raises IoError
  // (DiskFull, ...), after which the replacement can only be dropped.
  virtual void write(std::string_view bytes) = 0;
  // Writes out the content, gives it its final mode and owner, then puts it in place of the
  // file in one step. The final mode is that of the file replaced; for a new file, that of
  // the first file appended (as a copy gets it), or read and write for everyone, less what
  // the process's file mode mask takes away. Raises IoError; a failure before the file is
  // replaced leaves the old file in place. Nothing may follow commit.
  virtual void commit() = 0;
  // Asks commit to see the new file onto the disk: its content before it takes the name,
  // and its directory after, so that a power cut leaves the old file or the new one, never
  // an empty one. For a file that is kept; one that serves a single call can do without the
  // wait. A failure to flush the directory is raised by commit with the new file in place;
  // a replacement started by PinnedFile::replace leaves the directory to
  // PinnedFile::flush_directory instead.
  virtual void make_durable() = 0;
};

// The one directory entry that a name led to when it was pinned, in a directory held for as
// long as the pin lives: what the name leads to later (a link put in its place, another file
// renamed over it) is never read or replaced through the pin.
class PinnedFile {
 public:
  virtual ~PinnedFile() = default;
  // What the entry held when pinned, as FileInspector tells it: Regular (the file, or the
  // regular file a link there led to) or Missing, each with its identity; for anything else
  // (a directory, a device, a dangling link, ...) its kind, and such a pin cannot be read or
  // replaced (PathFileAccessError).
  virtual const FileFacts& facts() const = 0;
  // Looks at the pinned entry again, through the held directory and without following a
  // link there, and pins what it holds now: for an entry that others replace by rename until
  // a lock is had. Gives the new facts; anything but a regular file or nothing makes the pin
  // one that cannot be read or replaced. Raises IoError when the entry cannot be looked at.
  virtual const FileFacts& look_again() = 0;
  // The held place, for the host's own objects; nullptr for a pin of anything but a regular
  // file or nothing, and for a pin that is not the host's.
  virtual const PinnedPlace* place() const = 0;
  // Starts replacing the entry, in the pinned directory under the entry's name. Just before
  // the new file takes the name, commit looks at the entry again without following links:
  // when it no longer holds the file pinned (or, for a missing one, holds anything at all),
  // commit raises PinnedFileChanged and every file stays as it was.
  virtual std::unique_ptr<FileReplacement> replace() = 0;
  // Flushes the pinned entry's directory when a durable replacement (make_durable) took the
  // entry through this pin, which its commit left undone: so that the caller can let go of a
  // lock that guards the file first, and the next holder need not wait for this disk write.
  // Does nothing otherwise, or on a host that has no directory to flush. Raises IoError when
  // the flush fails; the new file stays in place. Where a removed file keeps its space until
  // its last descriptor closes (POSIX), the pinned file, once read, is held until the pin is
  // destroyed: the space of a file replaced through the pin is given back then, not while
  // the lock is held.
  virtual void flush_directory() = 0;
};

// A pinned entry that holds another file than the one pinned, or something where nothing
// was: the subject is the name the pin was made for.
class PinnedFileChanged : public IoError {
 public:
  explicit PinnedFileChanged(std::string subject)
      : IoError(IoFailure::PathFileAccessError, std::move(subject)) {}
};

// A file as it was when kept, under a second name beside its own until it is put back or let
// go, so that a replacement of the file can be undone.
class KeptFile {
 public:
  // Without restore, the second name goes; the file's own name stays as it is then.
  virtual ~KeptFile() = default;
  // Puts the kept file back under its own name, in place of whatever the name holds now, in
  // one step, and has that reach the disk. Raises IoError, with the name as it was when the
  // step itself failed. Nothing may follow restore.
  virtual void restore() = 0;
};

// Whole files by DOS-style name: what a copy or a delete of files needs.
class FileOperations {
 public:
  virtual ~FileOperations() = default;
  // Starts replacing the file `dos_name`, which need not exist yet. An existing file that
  // the name matches in another case is the one replaced, and keeps its spelling. A symbolic
  // link that leads (through any number of links) to a regular file stays a link: that file
  // is replaced, in its own directory. Raises IoError, and creates nothing, when:
  //   PathFileAccessError  the name is a directory, device, FIFO or socket, a dangling
  //                        link, or a link to anything but a regular file
  //   BadFileName          the name cannot be a file name
  //   PathNotFound         a directory on the way is missing
  //   PermissionDenied     the directory cannot be written
  // or another failure of the host (DiskFull, TooManyFiles, ...).
  virtual std::unique_ptr<FileReplacement> replace(std::string_view dos_name) = 0;
  // Pins the entry that `dos_name` leads to now, found as replace finds it (a link to a
  // regular file is followed to that file's entry). Raises IoError when the name cannot be
  // looked at (BadFileName, PathNotFound, PermissionDenied, ...), and PathFileAccessError
  // when its entry keeps changing while it is looked at; a name that leads to anything but a
  // regular file or nothing gives a pin of that kind (see PinnedFile::facts).
  virtual std::unique_ptr<PinnedFile> pin(std::string_view dos_name) = 0;
  // Keeps the regular file that `dos_name` leads to now, found as replace finds it, so that it
  // can be put back after the name was replaced: as a second name for the file itself in its
  // directory where the file system has such names (nothing is copied, and the file comes
  // back with its mode, owner and access list), elsewhere as a copy made a block at a time,
  // which comes back with the file's mode as a replacement gives it. Gives nothing when there
  // is no such file. Raises IoError as replace does for a name that leads to anything but a
  // regular file or nothing, or the failure of the copy (DiskFull, ...).
  virtual std::unique_ptr<KeptFile> keep(std::string_view dos_name) = 0;
  // Removes the file. Raises FileNotFound when there is none, or the failure of the host.
  virtual void remove(std::string_view dos_name) = 0;
  // Leaves the regular file `dos_name` as a mark that outlasts the process, whatever ends it:
  // creates it exclusively and never through a link, owner-only, with `bytes`, and has it and
  // its name reach the disk before it returns. An existing regular file of that name (not a
  // link) is kept as it is. Raises IoError, and leaves nothing new, when:
  //   PathFileAccessError  the name is a link, directory, device, FIFO or socket
  // or as replace does for the name and its directory (BadFileName, PermissionDenied, ...).
  virtual void leave_mark(std::string_view dos_name, std::string_view bytes) = 0;
};

}  // namespace hopgate

namespace hopgate {

// Whole-file operations on this host's file system, through the drives of `map`.
std::unique_ptr<FileOperations> make_host_file_operations(const HostMap& map);

}  // namespace hopgate
