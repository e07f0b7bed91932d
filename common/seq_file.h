#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_operations.h"
#include "host/file_system.h"
#include "host/serial_port.h"

namespace hopgate {

// One open sequential channel: an input file, an output file or the serial channel.
// Whoever opens it closes it. Input is buffered: the source is read in blocks of the buffer
// size, never a byte at a time.
class SeqFile {
 public:
  enum class Kind { Input, Output, Serial };

  SeqFile(Kind kind, std::string name, std::unique_ptr<ByteSource> source, std::size_t buffer_size);
  SeqFile(Kind kind, std::string name, std::unique_ptr<ByteSink> sink);
  SeqFile(SeqFile&&) noexcept;
  SeqFile& operator=(SeqFile&&) noexcept;
  ~SeqFile();

  Kind kind() const { return kind_; }
  const std::string& name() const { return name_; }

  // Input: the next byte (0 to 255) without taking it, or -1 at the end of the data.
  int peek();
  // Input: takes and gives the next byte, or -1 at the end of the data.
  int get();
  // Input: takes exactly `n` bytes; raises InputPastEnd when fewer remain.
  std::string take(std::size_t n);

  // Output: sends bytes as they are; on the serial channel a LF follows every CR.
  void put(std::string_view bytes);

  // Writes pending output and releases the file or port. No operation follows.
  void close();

 private:
  bool fill();
  void require(Kind kind) const;

  Kind kind_;
  std::string name_;
  std::unique_ptr<ByteSource> source_;
  std::unique_ptr<ByteSink> sink_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool source_done_ = false;
  bool closed_ = false;
};

// The read buffer size used when open_input is given 0.
inline constexpr std::size_t kDefaultBufferSize = 4096;

// Opens an existing file for reading from its first byte. `buffer_size` 0 takes the default.
// Raises FileNotFound, BadFileName or another failure of the file layer.
SeqFile open_input(FileReader& files, std::string_view name, std::size_t buffer_size);

// Creates the file, or empties an existing one, for writing line by line.
SeqFile open_output(FileWriter& files, std::string_view name);

// Starts the whole new content of the file `name` (FileOperations::replace, whose failures
// it raises), for writing line by line. Readers of the file go on seeing the old content
// until close, which puts the new content in its place in one step (and raises the failure
// of that, leaving the old file). A channel dropped without close, or whose write failed,
// leaves the old file as it was, or no file where there was none.
SeqFile open_replacement(FileOperations& files, std::string_view name);

// Opens the serial channel that a port settings text names ("COM1:2400,N,8,1,RS,CD,DS,LF").
// Raises DeviceUnavailable for a designation that names no port, IllegalFunctionCall for a
// setting the layer does not take, DeviceIoError when the port reports a fault.
SeqFile open_serial(SerialPorts& ports, std::string_view port_settings_text);

// The next item by the item rule (see item_rule.cpp). Raises InputPastEnd when no item
// begins before the end of the file.
std::string read_item(SeqFile& file);

// The next line as one item: the item rule, with a comma as part of the item and whatever
// follows a closing quote dropped up to the line end. Raises InputPastEnd when no item begins
// before the end of the file.
std::string read_line_item(SeqFile& file);

// The next n bytes exactly as stored. Raises InputPastEnd when fewer than n remain.
std::string read_bytes(SeqFile& file, std::size_t n);

// A file gets the text then CR LF; the serial channel gets the text then CR, and its LF
// setting adds the LF.
void write_line(SeqFile& file, std::string_view text);

void close(SeqFile& file);

}  // namespace hopgate
