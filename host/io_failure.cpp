#include "host/io_failure.h"

#include <utility>

namespace hopgate {

int failure_code(IoFailure failure) { return static_cast<int>(failure); }

std::string_view failure_name(IoFailure failure) {
  switch (failure) {
    case IoFailure::IllegalFunctionCall:
      return "Illegal function call";
    case IoFailure::InternalError:
      return "Internal error";
    case IoFailure::FileNotFound:
      return "File not found";
    case IoFailure::DeviceIoError:
      return "Device I/O error";
    case IoFailure::DiskFull:
      return "Disk full";
    case IoFailure::InputPastEnd:
      return "Input past end";
    case IoFailure::BadRecordNumber:
      return "Bad record number";
    case IoFailure::BadFileName:
      return "Bad file name";
    case IoFailure::TooManyFiles:
      return "Too many files";
    case IoFailure::DeviceUnavailable:
      return "Device unavailable";
    case IoFailure::PermissionDenied:
      return "Permission denied";
    case IoFailure::DiskMediaError:
      return "Disk media error";
    case IoFailure::PathFileAccessError:
      return "Path/File access error";
    case IoFailure::PathNotFound:
      return "Path not found";
  }
  return "Unknown failure";
}

IoError::IoError(IoFailure failure, std::string subject)
    : failure_(failure), subject_(std::move(subject)) {
  message_ =
      std::string(failure_name(failure_)) + " (" + std::to_string(failure_code(failure_)) + ")";
  if (!subject_.empty()) message_ += ": " + subject_;
}

namespace {

std::string not_a_file_text(NotAFile kind) {
  switch (kind) {
    case NotAFile::Directory:
      return "a directory, not a regular file";
    case NotAFile::Terminal:
      return "a terminal, not a regular file";
    case NotAFile::Device:
      return "a device, not a regular file";
    case NotAFile::Fifo:
      return "a FIFO, not a regular file";
    case NotAFile::Socket:
      return "a socket, not a regular file";
    case NotAFile::BrokenLink:
      return "a link that leads to no file";
    case NotAFile::Other:
      break;
  }
  return "not a regular file";
}

}  // namespace

NotARegularFile::NotARegularFile(std::string subject, NotAFile kind)
    : IoError(IoFailure::PathFileAccessError, std::move(subject)),
      kind_(kind),
      reason_(not_a_file_text(kind)) {
  message_ = std::string(IoError::what()) + ": " + reason_;
}

}  // namespace hopgate
