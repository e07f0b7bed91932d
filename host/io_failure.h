#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace hopgate {

// The failure codes of the file and device layer. The first five are the ones the door's
// crash report tells apart or names; the rest are the classic BASIC numbers for what a host
// can also report, each distinct from those five.
enum class IoFailure : std::int16_t {
  IllegalFunctionCall = 5,  // a serial line setting the host cannot take (such as the speed)
  InternalError = 51,       // any host fault without a code of its own
  FileNotFound = 53,
  DeviceIoError = 57,
  DiskFull = 61,
  InputPastEnd = 62,
  BadRecordNumber = 63,
  BadFileName = 64,
  TooManyFiles = 67,
  DeviceUnavailable = 68,
  PermissionDenied = 70,
  DiskMediaError = 72,
  PathFileAccessError = 75,
  PathNotFound = 76,
};

// The numeric code, as the crash report and the installer's failure message show it.
int failure_code(IoFailure failure);

// The short English name of a failure ("File not found"), for messages to the sysop.
std::string_view failure_name(IoFailure failure);

// Raised by every failing operation of the file and device layer. Carries the failure code
// and the name of the file or device concerned.
class IoError : public std::exception {
 public:
  IoError(IoFailure failure, std::string subject);

  IoFailure failure() const noexcept { return failure_; }
  const std::string& subject() const noexcept { return subject_; }
  // "File not found (53): HOPGAT.DAT"
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  IoFailure failure_;
  std::string subject_;
  std::string message_;
};

// What a name leads to where a file is to be read or written, when it is no regular file.
enum class NotAFile { Directory, Terminal, Device, Fifo, Socket, BrokenLink, Other };

// A name that leads to something other than a regular file: a directory, a terminal or
// another device, a FIFO, a socket, or a link that leads to nothing. Raised as soon as the opened
// name is looked at, before anything is read from it or waited for. Its code is
// PathFileAccessError.
class NotARegularFile : public IoError {
 public:
  NotARegularFile(std::string subject, NotAFile kind);
  NotAFile kind() const noexcept { return kind_; }
  // "a FIFO, not a regular file"
  const std::string& reason() const noexcept { return reason_; }
  // "Path/File access error (75): HOPGAT.DAT: a FIFO, not a regular file"
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  NotAFile kind_;
  std::string reason_;
  std::string message_;
};

}  // namespace hopgate
