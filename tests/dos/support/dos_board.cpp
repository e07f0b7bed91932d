#include "tests/dos/support/dos_board.h"

namespace hopgate::testing {

void put_board(const DosMachine& dos, const SampleBoard& board) {
  const std::string door(kDoorDir);
  dos.write("PCB\\PCBOARD.DAT", board.pcboard_dat.text());
  dos.write("PCB\\PCBOARD.SYS", board.caller.bytes());
  dos.write(door + "\\HOPGAT.DAT", door_setup_text(kPcbSys, kPcbDat, board));
  dos.write(door + "\\BOARDID.CFG", board.board_id);
}

void put_programs(const DosMachine& dos) {
  const std::string door(kDoorDir);
  dos.copy_in(HOPGATE_DOS_HOPGAT, door + "\\HOPGAT.EXE");
  dos.copy_in(HOPGATE_DOS_HOPINST, door + "\\HOPINST.EXE");
  dos.add_dpmi_host(door);
}

std::string hopgat_command(const std::string& arguments) {
  return with_errors_to("ERR.TXT", "HOPGAT.EXE" + (arguments.empty() ? "" : " " + arguments));
}

std::string run_file(const DosMachine& dos, const std::string& name) {
  const std::string dos_name = "TEST\\" + name;
  if (!dos.exists(dos_name)) return "";
  std::string text;
  for (char c : dos.read(dos_name))
    if (c != '\r') text += c;
  return text;
}

std::string what_the_run_left(const DosMachine& dos, const DosRunResult& result) {
  std::string text;
  for (const std::string& name : dos.names_in("TEST")) {
    if (name.starts_with("EL") || name.ends_with(".BAT")) continue;
    text += "--- " + name + ":\n" + run_file(dos, name);
  }
  return text + "--- DOSBox:\n" + result.dosbox_log;
}

}  // namespace hopgate::testing
