// Writes the seed corpus of each fuzz target under DIR/<target>/, made from the
// project's own fixture builders:  make_fuzz_seeds DIR
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz/door_run_input.h"
#include "tests/support/caller_record_builder.h"
#include "tests/support/pcboard_dat_builder.h"
#include "tests/support/sample_board.h"
#include "tests/support/temp_dir.h"

namespace {

// A host map as a sysop writes one.
constexpr const char* kSampleHostMap =
    "# Hopgate's host map\n"
    "COM1: /dev/ttyUSB0   # the modem\n"
    "COM2: /bbs/node2/ttyTELNET\n"
    "\n"
    "C: /bbs\n"
    "d: /srv/files/\n";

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

  // A door run: the sample board's four files as the door finds them, and a few
  // ways the run goes otherwise.
  using hopgate::fuzzing::join_door_files;
  using hopgate::fuzzing::kFileSeparator;
  hopgate::testing::SampleBoard board;
  const std::string setup =
      hopgate::testing::door_setup_text("C:\\PCB\\PCBOARD.SYS", "C:\\PCB\\PCBOARD.DAT", board);
  const std::string dat = board.pcboard_dat.text();
  const std::string sys = board.caller.bytes();
  seed(dir, "door_run_fuzz", "sample", join_door_files(setup, dat, sys, board.board_id));
  CallerRecordBuilder odd = local;
  odd.first_name("a\r\nb{|}~").full_name("a\r\nb{|}~ x\x1Ay").graphics_letter("?");
  seed(dir, "door_run_fuzz", "local_odd_names",
       join_door_files(setup, PcbDatBuilder().line(30, "\"a, b\"").text(), odd.bytes(3),
                       "\"Board, Inc.\"\r\n  Orlin\r\n\r\nCOM2"));
  seed(dir, "door_run_fuzz", "comma_before_52",
       join_door_files(setup, PcbDatBuilder().line(40, "a, b").text(), sys, board.board_id));
  seed(dir, "door_run_fuzz", "no_colon",
       join_door_files(setup, PcbDatBuilder().serial_device("COM1").text(), sys, board.board_id));
  seed(dir, "door_run_fuzz", "short_record",
       join_door_files(setup, dat, sys.substr(0, 127), board.board_id));
  seed(dir, "door_run_fuzz", "no_board_id",
       setup + std::string(kFileSeparator) + dat + std::string(kFileSeparator) + sys);
  seed(dir, "door_run_fuzz", "short_pcboard_dat",
       join_door_files(setup, PcbDatBuilder(105).text(), sys, board.board_id));
  seed(dir, "door_run_fuzz", "host_map",
       join_door_files(setup, dat, sys, board.board_id, kSampleHostMap));
  seed(dir, "door_run_fuzz", "host_map_twice",
       join_door_files(setup, dat, sys, board.board_id, "COM1: /dev/ttyS0\ncom01: /dev/pts/3\n"));
  seed(dir, "door_run_fuzz", "host_map_no_path",
       join_door_files(setup, dat, sys, board.board_id, "C: bbs\n"));

  // The host map: a sysop's map with comments, and maps that do not read.
  seed(dir, "host_map_fuzz", "sample", kSampleHostMap);
  seed(dir, "host_map_fuzz", "crlf_tabs", "com2:\t/dev/pts/7\r\nd:\t/bbs/files///\r\n\r\n");
  seed(dir, "host_map_fuzz", "twice", "C: /bbs\nc: /srv/bbs\n");
  seed(dir, "host_map_fuzz", "odd_lines", "COM1000: /dev/x\nCOM0: /dev/y\nX /z\n#\tz\nA: /a b\n");

  // The line reader: every line end, a 1Ah, and (in the target's short form:
  // FFh, n, b for n KiB of b) lines at and just past the 64 KiB bound.
  seed(dir, "text_line_fuzz", "line_ends", "a\r\nb\rc\nd\n\r\r\n\ne");
  seed(dir, "text_line_fuzz", "end_of_text", "HOPGAT\r\nDAT\x1A\r\nafter");
  seed(dir, "text_line_fuzz", "at_bound", "x\r\n\xFF\x40y\r\nlast");
  const char past_bound[] = "x\n\xFF\x40y\xFF\x00z\r\nlast";  // 00h: the z once
  seed(dir, "text_line_fuzz", "past_bound", std::string(past_bound, sizeof past_bound - 1));

  // ask: the prompt, then the typed lines, one a line.
  seed(dir, "ask_fuzz", "defaults", "COM Port To Use [COM1] \n\n   COM2\r\n\"COM3\"");
  seed(dir, "ask_fuzz", "commas",
       "Sysop's first name? \nSmith, John\n\"Smith, John\"\n\"a\" b, "
       "c\n\"open\nlast");
  seed(dir, "ask_fuzz", "ended", "Hit [ENTER] to continue...\na,b\n,");
  seed(dir, "ask_fuzz", "quotes",
       "SysOp Last Name  : \n\"Shoemaker, \"Jr\"\"\n\"ab\"cd\n\" Shoemaker, "
       "Jr\"  \nO\"Brien");
  return 0;
}
