#pragma once

#include <string>

#include "tests/dos/support/dos_machine.h"
#include "tests/support/sample_board.h"

namespace hopgate::testing {

// Where the board's files go on the DOS machine, as a sysop keeps them.
inline constexpr const char* kDoorDir = "DOOR";
inline constexpr const char* kPcbSys = "C:\\PCB\\PCBOARD.SYS";
inline constexpr const char* kPcbDat = "C:\\PCB\\PCBOARD.DAT";

// Writes the sample board on the machine: HOPGAT.DAT and BOARDID.CFG in C:\DOOR, PCBOARD.DAT
// and PCBOARD.SYS in C:\PCB, HOPGAT.DAT naming them by their DOS names. The board's item 52
// stays COM1: unless the sample says otherwise.
void put_board(const DosMachine& dos, const SampleBoard& board);

// Puts HOPGAT.EXE and HOPINST.EXE of the DOS build in C:\DOOR with CWSDPMI.EXE beside them, as
// the ZIP's guide tells the sysop to.
void put_programs(const DosMachine& dos);

// The command that runs HOPGAT.EXE of the door directory with `arguments`, its standard error
// in C:\TEST\ERR.TXT; the session must be in C:\DOOR (`kToDoor`).
std::string hopgat_command(const std::string& arguments = "");
inline constexpr const char* kToDoor = "CD \\DOOR";

// A file of the run's C:\TEST written by REDIR or SCRDUMP, CR LF turned to LF; "" when absent.
std::string run_file(const DosMachine& dos, const std::string& name);

// For a failure's message: each file the session wrote in C:\TEST (the programs' redirected
// output, the screen), with its name, and DOSBox's own output.
std::string what_the_run_left(const DosMachine& dos, const DosRunResult& result);

}  // namespace hopgate::testing
