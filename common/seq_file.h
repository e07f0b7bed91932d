#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_operations.h"
#include "host/file_system.h"
#include "host/io_failure.h"
#include "host/serial_port.h"

namespace hopgate {

// The longest line that HOPGAT.DAT, BOARDID.CFG, PCBOARD.DAT and a typed answer may hold: 64 KiB
// before its line end. A longer line is not kept, so no input can make a reader grow beyond it.
inline constexpr std::size_t kLongestLine = 65536;

// A line of a text file longer than kLongestLine: a BadRecordNumber failure of the file that
// also names the line.
class LineTooLong : public IoError {
 public:
  LineTooLong(std::string file, long line_number);
  long line_number() const noexcept { return line_number_; }
  // "line 3 is longer than 65536 bytes"
  const std::string& reason() const noexcept { return reason_; }
  // "Bad record number (63): HOPGAT.DAT: line 3 is longer than 65536 bytes"
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  long line_number_;
  std::string reason_;
  std::string message_;
};

// One line of a text file, as take_line gives it.
struct TextLine {
  std::string text;    // without its line end; at most kLongestLine bytes
  bool ended = false;  // a line end closed it; otherwise the text ends with it
};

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

  // Input read as text: the next line, up to the line end that closes it (a CR LF, a lone CR
  // or a lone LF, which is taken with it), or up to the end of the text (the end of the data,
  // or a 1Ah byte, which stays unread, so the text stays ended). Nothing when the text ends
  // before the line's first byte. Raises LineTooLong as soon as the line is longer than
  // kLongestLine, having kept no more than that and taken one byte more. This is the one place
  // where text is cut into lines.
  std::optional<TextLine> take_line();
  // Input read as text, for the item rule: the next byte of the current line, a LF for the line
  // end that closes it, or -1 at the end of the text; get_text takes it. The next line is read
  // (take_line) only when a byte of it is asked for after the last one's line end was taken.
  // A channel is read either as text or as bytes (peek, get, take), never both.
  int peek_text() {
    if (!line_) return peek_next_line();
    if (line_pos_ < line_->text.size()) return static_cast<unsigned char>(line_->text[line_pos_]);
    return line_->ended ? '\n' : -1;
  }
  int get_text() {
    if (line_ && line_pos_ < line_->text.size()) {
      return static_cast<unsigned char>(line_->text[line_pos_++]);
    }
    return get_line_end();
  }

  // Output: sends bytes as they are; on the serial channel a LF follows every CR.
  void put(std::string_view bytes);

  // Writes pending output and releases the file or port. No operation follows.
  void close();

 private:
  bool fill();
  void require(Kind kind) const;
  // peek_text at the start of a line: reads it first.
  int peek_next_line();
  // get_text past the current line's bytes: its line end, or the next line's first byte.
  int get_line_end();

  Kind kind_;
  std::string name_;
  std::unique_ptr<ByteSource> source_;
  std::unique_ptr<ByteSink> sink_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool source_done_ = false;
  bool closed_ = false;
  long lines_taken_ = 0;
  std::optional<TextLine> line_;  // the current line of text; nothing before the next one
  std::size_t line_pos_ = 0;      // the current line's bytes already taken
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
// begins before the end of the file, LineTooLong when the line it is in is too long.
std::string read_item(SeqFile& file);

// The next line as one item: the item rule, with a comma as part of the item and whatever
// follows a closing quote dropped up to the line end. Raises InputPastEnd when no item begins
// before the end of the file, LineTooLong when the line is too long.
std::string read_line_item(SeqFile& file);

// The next line of a text file (SeqFile::take_line): nothing at the end of the text; raises
// LineTooLong for a line longer than kLongestLine.
std::optional<TextLine> read_text_line(SeqFile& file);

// The next n bytes exactly as stored. Raises InputPastEnd when fewer than n remain.
std::string read_bytes(SeqFile& file, std::size_t n);

// A file gets the text then CR LF; the serial channel gets the text then CR, and its LF
// setting adds the LF.
void write_line(SeqFile& file, std::string_view text);

void close(SeqFile& file);

}  // namespace hopgate
