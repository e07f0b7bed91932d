// Writes the seed corpus of each fuzz target under DIR/<target>/, made from the project's
// own fixture builders:  make_fuzz_seeds DIR
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/caller_record_builder.h"
#include "tests/support/pcboard_dat_builder.h"
#include "tests/support/temp_dir.h"

namespace {

void seed(const std::string& dir, const std::string& target, const std::string& name,
          const std::string& bytes) {
  std::filesystem::create_directories(dir + "/" + target);
  hopgate::testing::write_host_file(dir + "/" + target + "/" + name, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_fuzz_seeds DIR\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  using hopgate::testing::CallerRecordBuilder;
  using hopgate::testing::PcbDatBuilder;

  seed(dir, "item_reader_fuzz", "pcboard_dat", PcbDatBuilder().line(10, "a, b").text());
  seed(dir, "item_reader_fuzz", "quoted", "\"Smith, John\" x\r\n  COM1:\r\n\"open\n\x1A");
  seed(dir, "item_reader_fuzz", "setup_lf", "/PCB/PCBOARD.SYS\n/PCB/PCBOARD.DAT\n2400\n\nY\n");

  CallerRecordBuilder remote;
  remote.first_name("john").full_name("john smith").baud_text("2400 ").graphics_letter("Y");
  seed(dir, "caller_record_fuzz", "remote", remote.bytes());
  CallerRecordBuilder local;
  local.first_name("JOHNNY").full_name("JOHN SMITH").connect_text("Local").minutes_left(-1);
  seed(dir, "caller_record_fuzz", "local_long", local.bytes(40));
  seed(dir, "caller_record_fuzz", "short", remote.bytes().substr(0, 127));
  return 0;
}
