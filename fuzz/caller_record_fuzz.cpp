// PCBOARD.SYS of 0 to 300 arbitrary bytes: a record of 128 bytes or more is read for exactly
// its first 128 bytes and gives an identity of the stated shape; a shorter one is
// InputPastEnd and nothing else.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "door/caller_record.h"
#include "fuzz/fuzz_check.h"
#include "host/io_failure.h"

namespace {

// Hands out the file and counts what the reader took from it.
class CountingSource : public hopgate::ByteSource {
 public:
  CountingSource(const char* data, std::size_t size, std::size_t* taken)
      : data_(data), size_(size), taken_(taken) {}
  // Gives at most what is left, and 0 once the file is used up, which the reader sees as its end.
  // With 300 bytes in the file and 128 taken, a request for 512 gives 172.
  std::size_t read(char* buffer, std::size_t size) override {
    std::size_t count = std::min(size, size_ - *taken_);
    std::memcpy(buffer, data_ + *taken_, count);
    *taken_ += count;
    return count;
  }

 private:
  const char* data_;
  std::size_t size_;
  // Both the read position and the tally. It points into the OneFile, so the count can still be
  // read after the source is gone.
  std::size_t* taken_;
};

class OneFile : public hopgate::FileReader {
 public:
  OneFile(const char* data, std::size_t size) : data_(data), size_(size) {}
  // Any name opens the same bytes. The tally is not reset here, so a second open would go on where
  // the first stopped.
  std::unique_ptr<hopgate::ByteSource> open_read(std::string_view) override {
    return std::make_unique<CountingSource>(data_, size_, &taken);
  }
  std::size_t taken = 0;

 private:
  const char* data_;
  std::size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // -1 tells libFuzzer to keep the input out of its corpus.
  if (size > 300) return -1;
  OneFile files(reinterpret_cast<const char*>(data), size);
  hopgate::CallerRecord record;
  // Only IoError is caught; any other exception escapes and counts as a finding.
  try {
    record = hopgate::read_caller_record(files, "PCBOARD.SYS");
  } catch (const hopgate::IoError& error) {
    FUZZ_CHECK(error.failure() == hopgate::IoFailure::InputPastEnd, "a short record runs out");
    FUZZ_CHECK(size < hopgate::kCallerRecordSize, "only a short record fails");
    return 0;
  }
  FUZZ_CHECK(size >= hopgate::kCallerRecordSize, "a short record is never read");
  FUZZ_CHECK(files.taken == hopgate::kCallerRecordSize, "nothing past the record is read");

  // The used fields sit at their offsets; minutes left is 16-bit, low byte first.
  const auto field = [&](std::size_t offset, std::size_t width) {
    // Reads the raw input unchecked, so it may be used only after the size check above; the fields
    // asked for end at byte 109 at the latest.
    return std::string(reinterpret_cast<const char*>(data) + offset, width);
  };
  FUZZ_CHECK(record.graphics_letter == field(11, 1) && record.baud_text == field(13, 5) &&
                 record.connect_text == field(18, 5) && record.first_name == field(25, 15) &&
                 record.full_name == field(84, 25),
             "text fields as stored, at their offsets");
  // The cast lets a negative count be compared with the unsigned bytes: FF FF makes 65535, which
  // matches -1.
  FUZZ_CHECK(static_cast<std::uint16_t>(record.minutes_left) == (data[109] | data[110] << 8),
             "minutes left, low byte first");

  const hopgate::CallerIdentity caller = hopgate::derive_caller_identity(record);
  FUZZ_CHECK(caller.first_name.size() <= 15, "first name fits its field");
  FUZZ_CHECK(caller.last_name.size() <= 24, "last name is a tail of the full name");
  FUZZ_CHECK(caller.first_name.empty() || caller.first_name.back() != ' ', "first name trimmed");
  FUZZ_CHECK(caller.last_name.empty() || caller.last_name.back() != ' ', "last name trimmed");
  for (char c : caller.first_name) {
    auto code = static_cast<unsigned char>(c);
    // The range takes in the four signs after "z" (123 to 126) as well as the letters; bytes from
    // 127 up may stay.
    FUZZ_CHECK(code < 97 || code > 126, "first name upper-cased");
  }
  FUZZ_CHECK(caller.baud_text == "0" || caller.baud_text.size() == 5, "baud text shape");
  // Holds both ways because a stored baud field has five bytes: "0" followed by four blanks is not
  // "0".
  FUZZ_CHECK((caller.baud_text == "0") == (record.connect_text == "Local"), "local caller mark");
  FUZZ_CHECK(caller.graphics_letter.size() == 1, "graphics letter is one byte");
  const std::string full(reinterpret_cast<const char*>(data) + 84, 25);
  // An empty last name passes, since an empty text is found at position 0.
  FUZZ_CHECK(full.find(caller.last_name) != std::string::npos, "last name comes from full name");
  return 0;
}
