#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/file_facts.h"

namespace hopgate {

// A DOS file handle, closed when it goes.
class DosHandle {
 public:
  DosHandle() = default;
  explicit DosHandle(int handle) : handle_(handle) {}
  ~DosHandle();
  DosHandle(DosHandle&& other) noexcept : handle_(other.release()) {}
  DosHandle& operator=(DosHandle&& other) noexcept;
  DosHandle(const DosHandle&) = delete;
  DosHandle& operator=(const DosHandle&) = delete;

  int get() const { return handle_; }
  bool valid() const { return handle_ >= 0; }
  int release() {
    const int handle = handle_;
    handle_ = -1;
    return handle;
  }
  // Closes the handle; raises the failure naming `subject`.
  void close(const std::string& subject);

 private:
  int handle_ = -1;
};

// Opens an existing disk file (not a device) of the full name `full` for `mode`; raises
// IoError naming `subject`: FileNotFound, PathFileAccessError for a directory or a device.
DosHandle open_disk_file(const std::string& full, unsigned mode, const std::string& subject);

// Reads up to `size` bytes; 0 at the end. Raises IoError naming `subject`.
std::size_t read_some(int handle, char* buffer, std::size_t size, const std::string& subject);

// Writes all of `bytes`; a short write is a full disk. Raises IoError naming `subject`.
void write_all(int handle, std::string_view bytes, const std::string& subject);

// What a directory entry says of a file: enough to tell a file replaced meanwhile.
struct EntryStamp {
  FileKind kind = FileKind::Missing;
  unsigned long size = 0;
  unsigned date = 0;
  unsigned time = 0;
  bool read_only = false;
  bool operator==(const EntryStamp&) const = default;
};

// The entry of the full name `full` (int 21h 4Eh), Missing when there is none; raises IoError
// naming `subject` when DOS cannot look.
EntryStamp entry_stamp(const std::string& full, const std::string& subject);

// Whether `directory` (a full name's directory_of, with its closing \) is a directory that
// is there; a drive's root always is, once int 21h 60h has resolved the name. Raises as
// entry_stamp does.
bool directory_present(const std::string& directory, const std::string& subject);

}  // namespace hopgate
