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

// The whole content of the file `name`, or nothing when there is no such file.
std::optional<std::string> content_of(FileReader& files, const char* name) {
  std::optional<SeqFile> file;
  try {
    file.emplace(open_input(files, name, 0));
  } catch (const IoError& error) {
    if (error.failure() == IoFailure::FileNotFound) return std::nullopt;
    throw;
  }
  std::string content;
  for (int byte = file->get(); byte >= 0; byte = file->get()) {
    content.push_back(static_cast<char>(byte));
  }
  close(*file);
  return content;
}

// Puts the earlier content of `name` back after it was replaced, or removes the file when
// there was none. Shows a line when that fails too: the pair is then mixed.
void put_back(FileOperations& files, Screen& screen, const char* name,
              const std::optional<std::string>& earlier) {
  try {
    if (earlier) {
      std::unique_ptr<FileReplacement> back = files.replace(name);
      back->make_durable();
      back->write(*earlier);
      back->commit();
    } else {
      files.remove(name);
    }
  } catch (const IoError& error) {
    print_line(screen, {"The new ", name, " stands beside the earlier ", kBoardIdentityName,
                        ": putting back the earlier one failed (", error.what(), ")."});
  }
}

// Whether `name` holds `written` after its commit failed: a commit can fail after the new
// file has taken the name, when the flush of the directory fails. Tells on the screen when
// that cannot be read back, and gives false then.
bool holds(FileReader& files, Screen& screen, const char* name, const std::string& written) {
  try {
    return content_of(files, name) == written;
  } catch (const IoError& error) {
    print_line(screen, {"Whether the new ", name,
                        " is in place is not known: reading it back failed (", error.what(), ")."});
    return false;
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
    const std::optional<std::string> earlier = content_of(files.reader, kDoorSetupWrittenName);
    // The setup is kept: each file reaches the disk before its name does, so that a power
    // cut cannot leave it empty.
    door_file->make_durable();
    board_file->make_durable();
    door_file->write(door_setup);
    board_file->write(board_identity);
    // What no hold stops (a kill, a power cut) can still come between the two renames: the
    // mark, on the disk before the first, tells the next hopinst and hopgat --check. A failure
    // after it leaves it, since a file may have been put in place. Against a power cut its
    // removal must not reach the disk before the renames do: that rests on each commit
    // flushing its directory.
    files.operations.leave_mark(kSaveMarkName, kSaveMarkText);
    try {
      door_file->commit();
    } catch (const IoError&) {
      if (holds(files.reader, screen, kDoorSetupWrittenName, door_setup)) {
        put_back(files.operations, screen, kDoorSetupWrittenName, earlier);
      }
      throw;
    }
    try {
      board_file->commit();
    } catch (const IoError&) {
      // A new BOARDID.CFG in place makes the new pair whole.
      if (!holds(files.reader, screen, kBoardIdentityName, board_identity)) {
        put_back(files.operations, screen, kDoorSetupWrittenName, earlier);
      }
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
