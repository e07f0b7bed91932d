#include "common/seq_file.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/port_settings.h"
#include "host/io_failure.h"

namespace hopgate {
namespace {

constexpr int kEndOfText = 0x1A;

}  // namespace

LineTooLong::LineTooLong(std::string file, long line_number)
    : IoError(IoFailure::BadRecordNumber, std::move(file)),
      line_number_(line_number),
      reason_("line " + std::to_string(line_number) + " is longer than " +
              std::to_string(kLongestLine) + " bytes"),
      message_(std::string(IoError::what()) + ": " + reason_) {}

SeqFile::SeqFile(Kind kind, std::string name, std::unique_ptr<ByteSource> source,
                 std::size_t buffer_size)
    : kind_(kind),
      name_(std::move(name)),
      source_(std::move(source)),
      buffer_(buffer_size == 0 ? kDefaultBufferSize : buffer_size) {}

SeqFile::SeqFile(Kind kind, std::string name, std::unique_ptr<ByteSink> sink)
    : kind_(kind), name_(std::move(name)), sink_(std::move(sink)) {}

SeqFile::SeqFile(SeqFile&&) noexcept = default;
SeqFile& SeqFile::operator=(SeqFile&&) noexcept = default;
SeqFile::~SeqFile() = default;

void SeqFile::require(Kind kind) const {
  if (closed_) throw std::logic_error("channel used after close: " + name_);
  if (kind == Kind::Input ? kind_ != Kind::Input : kind_ == Kind::Input) {
    throw std::logic_error("operation not allowed on this channel: " + name_);
  }
}

bool SeqFile::fill() {
  if (source_done_) return false;
  pos_ = 0;
  end_ = source_->read(buffer_.data(), buffer_.size());
  if (end_ == 0) source_done_ = true;
  return end_ > 0;
}

int SeqFile::peek() {
  require(Kind::Input);
  if (pos_ == end_ && !fill()) return -1;
  return static_cast<unsigned char>(buffer_[pos_]);
}

int SeqFile::get() {
  int byte = peek();
  if (byte >= 0) ++pos_;
  return byte;
}

std::string SeqFile::take(std::size_t n) {
  require(Kind::Input);
  std::string bytes;
  bytes.reserve(n);
  while (bytes.size() < n) {
    if (pos_ == end_ && !fill()) throw IoError(IoFailure::InputPastEnd, name_);
    std::size_t count = std::min(n - bytes.size(), end_ - pos_);
    bytes.append(buffer_.data() + pos_, count);
    pos_ += count;
  }
  return bytes;
}

std::optional<TextLine> SeqFile::take_line() {
  require(Kind::Input);
  TextLine line;
  // The buffer is searched for the line's end, and the bytes before it are taken in one
  // piece: a byte at a time, the setup files' few kilobytes cost a door run more than the
  // system calls that read them.
  while (pos_ < end_ || fill()) {
    const char* start = buffer_.data() + pos_;
    const char* stop = buffer_.data() + end_;
    const char* found =
        std::find_if(start, stop, [](char c) { return c == '\r' || c == '\n' || c == kEndOfText; });
    const auto count = static_cast<std::size_t>(found - start);
    if (count > kLongestLine - line.text.size()) {
      // The byte that would make the line too long is taken, and nothing after it: an
      // endless line (a link to /dev/zero) costs no more than this.
      pos_ += kLongestLine - line.text.size() + 1;
      throw LineTooLong(name_, lines_taken_ + 1);
    }
    line.text.append(start, count);
    pos_ += count;
    if (found == stop) continue;
    if (*found == kEndOfText) break;  // it stays unread, so the text stays ended
    ++pos_;
    if (*found == '\r' && peek() == '\n') get();
    line.ended = true;
    break;
  }
  if (!line.ended && line.text.empty()) return std::nullopt;
  ++lines_taken_;
  return line;
}

int SeqFile::peek_next_line() {
  line_ = take_line();
  line_pos_ = 0;
  if (!line_) return -1;
  return peek_text();
}

int SeqFile::get_line_end() {
  const int byte = peek_text();
  if (byte < 0) return byte;
  if (line_pos_ < line_->text.size()) {
    ++line_pos_;
  } else {
    line_.reset();  // its line end is taken; the next byte is the next line's
  }
  return byte;
}

void SeqFile::put(std::string_view bytes) {
  require(Kind::Output);
  if (kind_ != Kind::Serial) {
    sink_->write(bytes);
    return;
  }
  // The LF option of the serial channel: exactly one LF after every CR sent.
  std::string out;
  out.reserve(bytes.size() + 2);
  for (char c : bytes) {
    out.push_back(c);
    if (c == '\r') out.push_back('\n');
  }
  sink_->write(out);
}

void SeqFile::close() {
  if (closed_) throw std::logic_error("channel closed twice: " + name_);
  closed_ = true;
  source_.reset();
  if (sink_) {
    // The sink is released even when its last write fails, so the failure leaves no
    // channel open behind it.
    std::unique_ptr<ByteSink> sink = std::move(sink_);
    sink->close();
  }
}

SeqFile open_input(FileReader& files, std::string_view name, std::size_t buffer_size) {
  return SeqFile(SeqFile::Kind::Input, std::string(name), files.open_read(name), buffer_size);
}

SeqFile open_output(FileWriter& files, std::string_view name) {
  return SeqFile(SeqFile::Kind::Output, std::string(name), files.create(name));
}

namespace {

// The output of a replacement channel: closing it commits the replacement; dropping it
// abandons the replacement.
class ReplacementSink : public ByteSink {
 public:
  explicit ReplacementSink(std::unique_ptr<FileReplacement> replacement)
      : replacement_(std::move(replacement)) {}
  void write(std::string_view bytes) override { replacement_->write(bytes); }
  void close() override {
    std::unique_ptr<FileReplacement> replacement = std::move(replacement_);
    replacement->commit();
  }

 private:
  std::unique_ptr<FileReplacement> replacement_;
};

}  // namespace

SeqFile open_replacement(FileOperations& files, std::string_view name) {
  return SeqFile(SeqFile::Kind::Output, std::string(name),
                 std::make_unique<ReplacementSink>(files.replace(name)));
}

SeqFile open_serial(SerialPorts& ports, std::string_view port_settings_text) {
  const SerialLine line = parse_port_settings(port_settings_text);
  return SeqFile(SeqFile::Kind::Serial, line.designation, ports.open(line));
}

std::optional<TextLine> read_text_line(SeqFile& file) { return file.take_line(); }

std::string read_bytes(SeqFile& file, std::size_t n) { return file.take(n); }

void write_line(SeqFile& file, std::string_view text) {
  std::string line(text);
  line += file.kind() == SeqFile::Kind::Serial ? "\r" : "\r\n";
  file.put(line);
}

void close(SeqFile& file) { file.close(); }

}  // namespace hopgate
