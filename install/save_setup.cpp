#include "install/save_setup.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.h"
#include "common/seq_file.h"
#include "host/io_failure.h"

namespace hopgate {
namespace {

// The text of a setup file: each line ended by CR LF.
std::string file_text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Puts the earlier content of `name` back after it was replaced, or removes the file when
// there was none. Gives whether that worked; shows a line when it did not: the pair is then
// mixed.
bool put_back(FileOperations& files, Screen& screen, const char* name,
              std::unique_ptr<KeptFile> earlier) {
  try {
    if (earlier) {
      earlier->restore();
    } else {
      files.remove(name);
    }
    return true;
  } catch (const IoError& error) {
    print_line(screen, {"The new ", name, " stands beside the earlier ", kBoardIdentityName,
                        ": putting back the earlier one failed (", error.what(), ")."});
    return false;
  }
}

// Whether `name` holds exactly `written` after its commit failed: a commit can fail after the
// new file has taken the name, when the flush of the directory fails. Reads no more than one
// byte past the length of `written`, whatever the file holds. Tells on the screen when that
// cannot be read back, and gives nothing then.
std::optional<bool> holds(FileReader& files, Screen& screen, const char* name,
                          const std::string& written) {
  try {
    std::optional<SeqFile> file;
    try {
      file.emplace(open_input(files, name, 0));
    } catch (const IoError& error) {
      if (error.failure() == IoFailure::FileNotFound) return false;
      throw;
    }
    std::size_t same = 0;
    for (int byte = file->get(); byte >= 0; byte = file->get()) {
      if (same == written.size() || static_cast<char>(byte) != written[same]) {
        close(*file);
        return false;
      }
      ++same;
    }
    close(*file);
    return same == written.size();
  } catch (const IoError& error) {
    print_line(screen, {"Whether the new ", name,
                        " is in place is not known: reading it back failed (", error.what(), ")."});
    return std::nullopt;
  }
}

// Takes the mark away again once the pair is known to be whole, where this save made it.
// Shows a line when that fails: the mark then tells of a split that is not there.
void take_back_mark(FileOperations& files, Screen& screen) {
  try {
    files.remove(kSaveMarkName);
  } catch (const IoError& error) {
    print_line(screen, {"The pair is whole, but ", kSaveMarkName, " could not be removed (",
                        error.what(), ")."});
  }
}

// What the mark says to a sysop who opens it.
constexpr std::string_view kSaveMarkText =
    "hopinst began to save hopgat.dat and BOARDID.CFG in this directory and did not end.\r\n"
    "The two may come from different saves: run hopinst again and save.\r\n";

}  // namespace

void save_setup(SetupFiles files, Screen& screen, const DoorSetup& setup,
                const BoardIdentity& identity) {
  screen.clear_screen();
  screen.set_color(10);
  print_line(screen, "Saving DATA Files... ");
  screen.set_color(26);
  print_line(screen, "Please wait . . . . ");
  print_line(screen, "");
  screen.flush();  // out before the files are flushed to the disk
  const std::string door_setup = file_text(door_setup_lines(setup));
  const std::string board_identity = file_text(board_identity_lines(identity));
  {
    // From the first temporary created to the second file put in place, a closing terminal,
    // an interrupt, a quit or a stop waits: it takes effect once the pair is saved, or the
    // old pair stays.
    TerminationHold hold(files.signals);
    std::unique_ptr<FileReplacement> door_file = files.operations.replace(kDoorSetupWrittenName);
    std::unique_ptr<FileReplacement> board_file = files.operations.replace(kBoardIdentityName);
    // The earlier hopgat.dat, kept beside it without being read (a second name for it where
    // the disk has them), so that the save's memory stays small whatever it holds.
    std::unique_ptr<KeptFile> earlier = files.operations.keep(kDoorSetupWrittenName);
    // The setup is kept: each file reaches the disk before its name does, so that a power
    // cut cannot leave it empty.
    door_file->make_durable();
    board_file->make_durable();
    door_file->write(door_setup);
    board_file->write(board_identity);
    // What no hold stops (a kill, a power cut) can still come between the two renames: the
    // mark, on the disk before the first, tells the next hopinst and hopgat --check. Against a
    // power cut its removal must not reach the disk before the renames do: that rests on each
    // commit flushing its directory. A mark an earlier save left stays until a whole save.
    const bool marked_before = files.inspector.inspect(kSaveMarkName).kind != FileKind::Missing;
    files.operations.leave_mark(kSaveMarkName, kSaveMarkText);
    try {
      door_file->commit();
    } catch (const IoError&) {
      // The mark stays only where a split may stand: where the new hopgat.dat took the name
      // and could not be taken back, or where that is not known.
      const std::optional<bool> replaced =
          holds(files.reader, screen, kDoorSetupWrittenName, door_setup);
      const bool whole =
          replaced && (!*replaced || put_back(files.operations, screen, kDoorSetupWrittenName,
                                              std::move(earlier)));
      if (whole && !marked_before) take_back_mark(files.operations, screen);
      throw;
    }
    try {
      board_file->commit();
    } catch (const IoError&) {
      // A new BOARDID.CFG in place makes the new pair whole; the earlier hopgat.dat put back
      // beside the earlier one makes the earlier pair whole. Where which BOARDID.CFG stands is
      // not known, the earlier hopgat.dat goes back all the same, and the mark stays.
      const std::optional<bool> replaced =
          holds(files.reader, screen, kBoardIdentityName, board_identity);
      bool whole = replaced == true;
      if (replaced != true) {
        const bool put =
            put_back(files.operations, screen, kDoorSetupWrittenName, std::move(earlier));
        whole = replaced.has_value() && put;
      }
      if (whole && !marked_before) take_back_mark(files.operations, screen);
      throw;
    }
    files.operations.remove(kSaveMarkName);
  }
  screen.clear_screen();
  screen.set_color(26);
  print_line(screen, "Installation Complete! Enjoy using Hopgate!");
  for (int i = 0; i < 3; ++i) print_line(screen, "");
}

void abort_setup(Screen& screen) {
  screen.clear_screen();
  screen.set_color(28);
  print_line(screen, "ABORTED!");
  screen.set_color(10);
  print_line(screen, "");
  print_line(screen, "Installation of Hopgate was NOT performed!");
  print_line(screen, "");
  screen.set_color(11);
  print_line(screen, "Exiting...");
}

}  // namespace hopgate
