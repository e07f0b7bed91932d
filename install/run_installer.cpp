#include "install/run_installer.h"

#include <string>
#include <string_view>

#include "common/console.h"
#include "common/item_rule.h"
#include "common/pcboard_dat.h"
#include "common/seq_file.h"
#include "common/setup_files.h"
#include "common/visible_text.h"
#include "host/io_failure.h"
#include "install/probe_pcboard_dat.h"
#include "install/review_setup.h"

namespace hopgate {
namespace {

constexpr int kTitleColor = 10;     // light green
constexpr int kQuestionColor = 11;  // light cyan, also for the review

// Item 94 is read by lines, so it can hold a comma unquoted, and with it a double quote: in
// quotes the door's item rule would end it at that quote.
constexpr const char* kBoardNameCannotBeSaved =
    "The board name (line 94) holds a comma and a double quote; it cannot be saved.";

constexpr std::string_view kNothingChanged =
    "No setup file was changed: HOPGAT.DAT and BOARDID.CFG are as they were.";

constexpr std::string_view kSaveInterrupted =
    "The last save of the setup here did not end (hopinst.sav is still here):";
constexpr std::string_view kSavePairDoubtful =
    "HOPGAT.DAT and BOARDID.CFG may not belong together. Save this setup to mend them.";

// Asks and puts `fallback` in place of an empty answer at once.
std::string ask_or(InstallerPlatform& p, std::string_view prompt, std::string_view fallback) {
  std::string answer = ask(p.screen, p.keyboard, prompt);
  if (answer.empty()) answer = fallback;
  return answer;
}

void show_lines(Screen& screen, std::initializer_list<std::string_view> lines) {
  for (std::string_view line : lines) print_line(screen, line);
}

void title_screen(InstallerPlatform& p) {
  p.screen.clear_screen();
  p.screen.set_color(kTitleColor);
  show_lines(p.screen, {
                           "Hopgate!  EasyInstall Program!",
                           std::string(52, '='),
                           "",
                           "Be sure to answer every question in the format in",
                           "which it asks for... An example is given by each",
                           "question inside brackets.  If it shows the example",
                           "as having the answer [2400] , you would simply type",
                           "in    2400   when it asks for the answer.  Forget",
                           "the brackets when answering.",
                           "",
                           "If you answer each one of these questions, Hopgate",
                           "will be up in no time!  Enjoy!",
                           "",
                       });
  // Shown before the first question, so that the sysop knows it before answering; the
  // installer goes on, and its save puts the pair right.
  if (p.inspector.inspect(kSaveMarkName).kind != FileKind::Missing) {
    show_lines(p.screen, {kSaveInterrupted, kSavePairDoubtful, ""});
  }
  ask(p.screen, p.keyboard, "Hit [ENTER] to continue...");  // whatever is typed is dropped
  p.screen.set_color(kQuestionColor);
  p.screen.clear_screen();
}

// Questions 1 and 2 on one screen; PCBOARD.DAT is read between them, so a bad path ends the
// installer before anything else is asked. A board name that BOARDID.CFG could not give back
// as it is asks for the path again: the sysop can mend PCBoard's file and answer once more.
PcbDatNames path_questions(InstallerPlatform& p, DoorSetup& setup, bool& reading_pcboard_dat) {
  PcbDatNames names;
  for (;;) {
    setup.pcboard_dat_path = ask_or(p, "Name/Location of PCBOARD.DAT file [C:\\PCB\\PCBOARD.DAT] ",
                                    "C:\\PCB\\PCBOARD.DAT");
    reading_pcboard_dat = true;
    names = probe_pcboard_dat(p.files, setup.pcboard_dat_path);
    reading_pcboard_dat = false;
    if (line_for_item(names.board_name)) break;
    print_line(p.screen, kBoardNameCannotBeSaved);
  }
  setup.pcboard_sys_path = ask_or(p, "Name/Location of PCBOARD.SYS file [C:\\PCB\\PCBOARD.SYS] ",
                                  "C:\\PCB\\PCBOARD.SYS");
  return names;
}

void baud_question(InstallerPlatform& p, DoorSetup& setup) {
  p.screen.clear_screen();
  setup.baud_rate =
      ask_or(p, "Baud [300] [1200] [2400] [4800] [9600] [19200] (Enter=2400) ", "2400");
}

void log_questions(InstallerPlatform& p, DoorSetup& setup) {
  p.screen.clear_screen();
  print_line(p.screen, "Would you like a LOG file created that tells what users used");
  setup.log_answer = ask_or(p, "the program and at what time [Y/N] ", "Y");
  print_line(p.screen, "");
  if (setup.log_answer == "Y" || setup.log_answer == "y") {
    setup.log_file_name = ask(p.screen, p.keyboard, "Name of log file [HOPGAT.LOG] ");
  }
  // The door's setup always names a log file, whether logging was asked for or not.
  if (setup.log_file_name.empty()) setup.log_file_name = "HOPGAT.LOG";
}

void board_word_questions(InstallerPlatform& p, const std::string& board_name, DoorSetup& setup) {
  p.screen.clear_screen();
  show_lines(p.screen, {"In the next three questions, you will be prompted for the FIRST,",
                        "SECOND, and THIRD word in the name of you BBS.. If the name of your",
                        "BBS only has one or two words in the name, just hit enter when",
                        "prompted...   ",
                        "",
                        "Example:  The BBS Name ->    The Heron's Nest BBS!",
                        "Where it prompts you for FIRST, you type  ->  THE ",
                        "Where it prompts you for SECOND, you type ->  HERON'S",
                        "Where it prompts you for THIRD, you type  ->  NEST",
                        "",
                        "That's it!  Easy as that!  Below is the complete name",
                        "of your BBS.  Now go and tell us the FIRST, SECOND, and THIRD",
                        "word EXACLY (And I stress EXACTLY) as it shows how your BBS name",
                        "looks.  Thanks!",
                        "",
                        "",
                        "Your BBS Name: ",
                        board_name,
                        "",
                        "",
                        ""});
  setup.board_words[0] =
      ask(p.screen, p.keyboard, "Enter the FIRST word of the name of your BBS  : ");
  setup.board_words[1] =
      ask(p.screen, p.keyboard, "Enter the SECOND word of the name of your BBS : ");
  setup.board_words[2] =
      ask(p.screen, p.keyboard, "Enter the THIRD word of the name of your BBS  : ");
}

void sysop_questions(InstallerPlatform& p, const std::string& pcb_sysop_name,
                     BoardIdentity& identity) {
  p.screen.clear_screen();
  show_lines(p.screen, {
                           "The name of the SysOp of this BBS appears as:",
                           pcb_sysop_name,
                           "",
                           "Please type in this FIRST NAME and LAST NAME as prompted.",
                           "",
                       });
  identity.sysop_first_name = ask(p.screen, p.keyboard, "SysOp First Name : ");
  identity.sysop_last_name = ask(p.screen, p.keyboard, "SysOp Last Name  : ");
}

void port_question(InstallerPlatform& p, BoardIdentity& identity) {
  p.screen.clear_screen();
  identity.com_port = ask_or(p, "COM Port To Use [COM1] ", "COM1");
}

int install(InstallerPlatform& p, bool& reading_pcboard_dat) {
  DoorSetup setup;
  BoardIdentity identity;
  title_screen(p);
  const PcbDatNames names = path_questions(p, setup, reading_pcboard_dat);
  identity.board_name = names.board_name;
  baud_question(p, setup);
  log_questions(p, setup);
  board_word_questions(p, names.board_name, setup);
  sysop_questions(p, names.sysop_name, identity);
  port_question(p, identity);
  return review_setup(p, setup, identity) == SetupOutcome::Saved ? kInstallSaved : kInstallAborted;
}

// What a PCBOARD.DAT that ends too early holds, for the sysop who has to find the right one:
// ": it holds 93 items; item 94, the board's name, is the last one read".
std::string items_held_text(int items_held) {
  std::string held;
  if (items_held == 0) {
    held = "no items";
  } else {
    held = std::to_string(items_held) + (items_held == 1 ? " item" : " items");
  }
  return ": it holds " + held + "; item " + std::to_string(kBoardNameItem) +
         ", the board's name, is the last one read";
}

}  // namespace

int run_installer(InstallerPlatform& platform) {
  // Set while PCBOARD.DAT is read after the first question: a failure there is told with what
  // the installer reads in it, and nothing has been written by then.
  bool reading_pcboard_dat = false;
  try {
    if (platform.host_map.failure) std::rethrow_exception(platform.host_map.failure);
    return install(platform, reading_pcboard_dat);
  } catch (const AnswersWithoutLineEnds& error) {
    // The last line was echoed with its end: the cursor is at the start of a line.
    print_line(platform.screen, {"HOPINST stopped: ", error.what(), ". No file was written."});
    return kInstallInputEnded;
  } catch (const KeyboardEnded&) {
    platform.screen.end_line();  // the cursor still stands after the unanswered prompt
    print_line(platform.screen,
               "HOPINST stopped: the keyboard input ended before the setup was saved. "
               "No file was written.");
    return kInstallInputEnded;
  } catch (const IoError& error) {
    // The file as the sysop typed it, with any control character (an arrow key's escape
    // sequence) shown rather than acted on by the terminal.
    std::string report = std::string(failure_name(error.failure())) + " (" +
                         std::to_string(failure_code(error.failure())) + ")";
    if (!error.subject().empty()) {
      report += ": " + shown_value(error.subject());
      // Where the name leads on this host, as hopgat shows it.
      const std::optional<std::string> path = platform.names.file_path(error.subject());
      if (path && *path != error.subject()) report += " (" + shown_value(*path) + ")";
    }
    if (const auto* fault = dynamic_cast<const HostMapFault*>(&error)) {
      report += ": " + visible_text(fault->reason());
    }
    if (reading_pcboard_dat) report += ", reading PCBOARD.DAT";
    if (const auto* too_long = dynamic_cast<const LineTooLong*>(&error)) {
      report += ": " + too_long->reason();
    }
    if (const auto* not_a_file = dynamic_cast<const NotARegularFile*>(&error)) {
      report += ": " + not_a_file->reason();
    }
    if (const auto* too_short = dynamic_cast<const PcbDatTooShort*>(&error)) {
      report += items_held_text(too_short->items_held());
    }
    print_line(platform.screen, {"HOPINST stopped: ", report});
    if (reading_pcboard_dat) print_line(platform.screen, kNothingChanged);
    return kInstallFailed;
  }
}

}  // namespace hopgate
