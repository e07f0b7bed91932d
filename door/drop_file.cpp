#include "door/drop_file.h"

#include "common/number_text.h"
#include "common/seq_file.h"
#include "door/line_safe.h"

namespace hopgate {

void write_drop_lines(FileOperations& files, const BoardIdentity& board,
                      const CallerIdentity& caller) {
  const std::string graphics = caller.graphics_letter == "Y"   ? "1"
                               : caller.graphics_letter == "N" ? "0"
                                                               : "";
  // Not flushed to the disk: the file serves this one call, and the next call writes it anew;
  // a run cut off at any moment still leaves the whole old file or the whole new one.
  SeqFile file = open_replacement(files, kDropFileName);
  write_line(file, board.board_name);
  write_line(file, board.sysop_first_name);
  write_line(file, board.sysop_last_name);
  write_line(file, caller.baud_text == "0" ? "COM0" : board.com_port);
  write_line(file, line_safe(caller.baud_text) + " BAUD,N,8,1");
  write_line(file, "0");
  write_line(file, line_safe(caller.first_name));
  write_line(file, line_safe(caller.last_name));
  write_line(file, "Unused, Line");
  write_line(file, graphics);
  write_line(file, "20");
  write_line(file, format_number(caller.minutes_left));
  close(file);
}

void write_drop_file(FileReader& files, FileOperations& replacements,
                     const CallerIdentity& caller) {
  const BoardIdentity board = read_board_identity(files);
  write_drop_lines(replacements, board, caller);
}

}  // namespace hopgate
