// Writes the bundled sample board into a directory, for the demo:
//   hopgate_sample_board DIR [SERIAL-DEVICE]
// SERIAL-DEVICE is PCBOARD.DAT's item 52, such as /dev/pts/7: (default COM1:).
#include <cstdio>
#include <exception>

#include "tests/support/sample_board.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: hopgate_sample_board DIR [SERIAL-DEVICE]\n", stderr);
    return 2;
  }
  try {
    hopgate::testing::SampleBoard board;
    if (argc > 2) board.pcboard_dat.serial_device(argv[2]);
    board.log_answer = "Y";
    hopgate::testing::write_sample_board(argv[1], board);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "hopgate_sample_board: %s\n", error.what());
    return 1;
  }
  return 0;
}
