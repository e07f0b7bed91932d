#pragma once

#include <memory>
#include <string_view>

namespace hopgate {

// The new content of one file, written under a temporary name in that file's own directory
// and put in its place only when complete, so that the file's name always gives either the
// whole old content or the whole new one.
class FileReplacement {
 public:
  // Without commit, removes the temporary file: the file it was to replace stays as it was.
  virtual ~FileReplacement() = default;
  // Appends the whole content of the existing file `dos_name`, byte for byte. Raises IoError:
  // FileNotFound or PathNotFound when there is no such file (nothing appended then), or the
  // failure of reading or writing (DiskFull, ...), after which the replacement can only be
  // dropped.
  virtual void append_file(std::string_view dos_name) = 0;
  // Writes out the content, then puts it in place of the file in one step. Raises
  // IoError; a failure before the file is replaced leaves the old file in place.
  virtual void commit() = 0;
};

// Whole files by DOS-style name: what a copy or a delete of files needs.
class FileOperations {
 public:
  virtual ~FileOperations() = default;
  // Starts replacing the file `dos_name`, which need not exist yet. Raises IoError
  // (BadFileName, PathNotFound, PermissionDenied, PathFileAccessError for a directory, ...).
  virtual std::unique_ptr<FileReplacement> replace(std::string_view dos_name) = 0;
  // Removes the file. Raises FileNotFound when there is none, or the failure of the host.
  virtual void remove(std::string_view dos_name) = 0;
};

}  // namespace hopgate

namespace hopgate {

// Whole-file operations on this host's file system.
std::unique_ptr<FileOperations> make_host_file_operations();

}  // namespace hopgate
