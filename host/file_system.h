#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "host/host_map.h"

namespace hopgate {

// A file opened for reading, read from its first byte forward.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `size` bytes into `buffer` and gives how many were read; 0 only at the end
  // of the file. Raises IoError on a fault.
  virtual std::size_t read(char* buffer, std::size_t size) = 0;
};

// A file or device opened for writing. Bytes go out in the order written.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all of `bytes` (possibly held in a buffer until close). Raises IoError on a fault.
  virtual void write(std::string_view bytes) = 0;
  // Writes whatever is still pending and releases the file. Raises IoError when the data
  // could not be stored; the file is released all the same. Nothing may follow close.
  virtual void close() = 0;
};

// The minimum needed to read files by DOS-style name.
class FileReader {
 public:
  virtual ~FileReader() = default;
  // Opens an existing regular file. Raises IoError: FileNotFound when no file of that name
  // exists, BadFileName when the name cannot be a file name, PathNotFound for a missing
  // directory, and NotARegularFile at once, without waiting for anything, when the name leads
  // to a directory, a terminal or another device, a FIFO or a socket.
  virtual std::unique_ptr<ByteSource> open_read(std::string_view dos_name) = 0;
};

// The minimum needed to write files by DOS-style name.
class FileWriter {
 public:
  virtual ~FileWriter() = default;
  // Creates the file, or empties the existing file that the name matches, before anything is
  // written. Raises IoError (BadFileName, PathNotFound, PermissionDenied, ...).
  virtual std::unique_ptr<ByteSink> create(std::string_view dos_name) = 0;
};

// Both: what a program that reads its setup and writes its results needs.
class FileSystem : public FileReader, public FileWriter {};

}  // namespace hopgate

namespace hopgate {

// The file system of this host, DOS-style names found through the drives of `map`.
std::unique_ptr<FileSystem> make_host_file_system(const HostMap& map);

}  // namespace hopgate
