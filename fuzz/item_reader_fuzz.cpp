// The item reader over arbitrary bytes: every item is taken without a line end or a 1Ah in
// it, every read either gives an item or ends in InputPastEnd (or, where a line runs past the
// bound, LineTooLong), and the reading ends.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/seq_file.h"
#include "fuzz/fuzz_check.h"
#include "host/io_failure.h"
#include "tests/support/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hopgate::testing::MemoryFileSystem files;
  files.files["F"] = std::string(reinterpret_cast<const char*>(data), size);
  // A small buffer as well as the default one: items cross buffer ends.
  hopgate::SeqFile file = hopgate::open_input(files, "F", size % 2 == 0 ? 0 : 3);
  std::size_t items = 0;
  std::size_t item_bytes = 0;
  for (;;) {
    try {
      const std::string item = hopgate::read_item(file);
      FUZZ_CHECK(item.find_first_of("\r\n\x1A") == std::string::npos,
                 "an item never holds a line end or an end-of-text mark");
      FUZZ_CHECK(std::string_view(reinterpret_cast<const char*>(data), size).find(item) !=
                     std::string_view::npos,
                 "an item is a run of the file's own bytes");
      item_bytes += item.size();
      ++items;
    } catch (const hopgate::LineTooLong& error) {
      FUZZ_CHECK(size > hopgate::kLongestLine, "only a line past the bound is too long");
      FUZZ_CHECK(error.failure() == hopgate::IoFailure::BadRecordNumber,
                 "a line too long is a bad record");
      break;
    } catch (const hopgate::IoError& error) {
      FUZZ_CHECK(error.failure() == hopgate::IoFailure::InputPastEnd,
                 "running out is the only other failure of reading items");
      bool again = false;
      try {
        hopgate::read_item(file);
      } catch (const hopgate::IoError&) {
        again = true;
      }
      FUZZ_CHECK(again, "past the end, every further read runs out too");
      break;
    }
    // Every item uses at least one byte (its separator or its text).
    FUZZ_CHECK(items <= size, "reading items ends");
    FUZZ_CHECK(item_bytes <= size, "items hold only bytes of the file");
  }
  hopgate::close(file);
  return 0;
}
