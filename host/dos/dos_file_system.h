#pragma once

#include <memory>
#include <string>

#include "host/dos/replacement_steps.h"
#include "host/file_operations.h"
#include "host/file_system.h"

namespace hopgate {

// Files on DOS through int 21h, by the board's own DOS names. Output is buffered and written
// on close. Only files on a disk are taken: a name that opens a device (CON, NUL, COM1) is
// refused. Whole-file replacement follows the steps of replacement_steps.h, each reported to
// `steps`.
class DosFileSystem : public FileSystem, public FileOperations {
 public:
  explicit DosFileSystem(std::unique_ptr<ReplacementSteps> steps);

  std::unique_ptr<ByteSource> open_read(std::string_view dos_name) override;
  std::unique_ptr<ByteSink> create(std::string_view dos_name) override;

  std::unique_ptr<FileReplacement> replace(std::string_view dos_name) override;
  // A copy under the name's kept name (kept_copy_name), made a block at a time.
  std::unique_ptr<KeptFile> keep(std::string_view dos_name) override;
  std::unique_ptr<PinnedFile> pin(std::string_view dos_name) override;
  void remove(std::string_view dos_name) override;
  void leave_mark(std::string_view dos_name, std::string_view bytes) override;

 private:
  std::unique_ptr<ReplacementSteps> steps_;
};

// The working names of a replacement of the full name `full`: the new content's and the old
// file's (NAME$.EXT and NAME~.EXT for NAME.EXT; for a base name of eight letters, which has no
// room, NAMELONG.$EX and NAMELONG.~EX).
std::string new_content_name(const std::string& full);
std::string old_file_name(const std::string& full);
// The name a kept copy of the file `full` is made under, as the working names are: NAME%.EXT,
// or NAMELONG.%EX. One left by a run cut off is replaced by the next copy.
std::string kept_copy_name(const std::string& full);

// Puts right what a replacement of the full name `full` cut off at a step left: the old file
// set aside with nothing in its place is put back; an old file set aside beside the new one
// in place is deleted. New content that never took the name is left: it may be a replacement
// of this very program under way, and the next replacement of the name deletes it before it
// writes its own. Does nothing when nothing was left. Raises IoError naming `subject` when
// DOS refuses a step of that.
void mend_leftovers(const std::string& full, const std::string& subject);

}  // namespace hopgate
