#include "host/dos/dos_file.h"

#include <algorithm>

#include "host/dos/dos_calls.h"
#include "host/dos/dos_error.h"

namespace hopgate {

DosHandle::~DosHandle() {
  if (valid()) dos::close_file(handle_);
}

DosHandle& DosHandle::operator=(DosHandle&& other) noexcept {
  if (this != &other) {
    if (valid()) dos::close_file(handle_);
    handle_ = other.release();
  }
  return *this;
}

void DosHandle::close(const std::string& subject) {
  const int handle = release();
  if (handle < 0) return;
  if (const unsigned error = dos::close_file(handle); error != 0) throw dos_error(error, subject);
}

DosHandle open_disk_file(const std::string& full, unsigned mode, const std::string& subject) {
  unsigned attributes = 0;
  if (dos::file_attributes(full, attributes) == 0 && (attributes & dos::kAttributeDirectory) != 0) {
    throw IoError(IoFailure::PathFileAccessError, subject);
  }
  int raw = -1;
  if (const unsigned error = dos::open_file(full, mode, raw); error != 0) {
    throw dos_error(error, subject);
  }
  DosHandle handle(raw);
  unsigned information = 0;
  if (const unsigned error = dos::device_information(raw, information); error != 0) {
    throw dos_error(error, subject);
  }
  // A character device (CON, NUL, a COM port) is no file to read or keep.
  if ((information & dos::kCharacterDevice) != 0) {
    throw IoError(IoFailure::PathFileAccessError, subject);
  }
  return handle;
}

std::size_t read_some(int handle, char* buffer, std::size_t size, const std::string& subject) {
  // One DOS read moves at most 64 KB less a byte.
  const auto count = static_cast<unsigned>(std::min<std::size_t>(size, 0xfe00));
  unsigned got = 0;
  if (const unsigned error = dos::read_file(handle, buffer, count, got); error != 0) {
    throw dos_error(error, subject);
  }
  return got;
}

void write_all(int handle, std::string_view bytes, const std::string& subject) {
  while (!bytes.empty()) {
    const auto count = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 0xfe00));
    unsigned wrote = 0;
    if (const unsigned error = dos::write_file(handle, bytes.data(), count, wrote); error != 0) {
      throw dos_error(error, subject);
    }
    // DOS tells of a full disk only by writing less than it was given.
    if (wrote == 0) throw IoError(IoFailure::DiskFull, subject);
    bytes.remove_prefix(wrote);
  }
}

EntryStamp entry_stamp(const std::string& full, const std::string& subject) {
  dos::FoundEntry found;
  const unsigned error = dos::find_first(full, found);
  if (error == dos::kFileNotFound || error == dos::kPathNotFound || error == dos::kNoMoreFiles) {
    return EntryStamp{};
  }
  if (error != 0) throw dos_error(error, subject);
  EntryStamp stamp;
  stamp.kind =
      (found.attributes & dos::kAttributeDirectory) != 0 ? FileKind::Directory : FileKind::Regular;
  stamp.size = found.size;
  stamp.date = found.date;
  stamp.time = found.time;
  stamp.read_only = (found.attributes & dos::kAttributeReadOnly) != 0;
  return stamp;
}

bool directory_present(const std::string& directory, const std::string& subject) {
  if (directory.size() <= 3) return true;  // "C:\"
  return entry_stamp(directory.substr(0, directory.size() - 1), subject).kind ==
         FileKind::Directory;
}

}  // namespace hopgate
