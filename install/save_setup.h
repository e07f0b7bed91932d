#pragma once

#include "common/setup_files.h"
#include "host/console.h"
#include "host/file_facts.h"
#include "host/file_operations.h"
#include "host/file_system.h"
#include "host/termination_signals.h"

namespace hopgate {

// What the save works through.
struct SetupFiles {
  FileReader& reader;          // what a failed replacement left under a name, read back
  FileOperations& operations;  // the whole-file replacements, and the earlier "hopgat.dat" kept
  FileInspector& inspector;    // whether an earlier save's mark is there
  TerminationSignals& signals;
};

// Shows the saving notice, writes "hopgat.dat" and BOARDID.CFG (an existing file that matches
// a name without regard to case is the one replaced, and keeps its spelling), and shows the
// completion screen. The pair is replaced together or not at all: both files are written
// complete under temporary names before either is put in place, the two replacements follow
// each other, and the termination signals are held off from the first file created to the
// last one put in place. The earlier "hopgat.dat" is kept for that beside it
// (FileOperations::keep), never read into memory, so that the save's memory stays small
// whatever the file holds. Each file is flushed to the disk before it is put in place, and its
// directory after. Against what cannot be held off, the mark kSaveMarkName is left (on the
// disk) before the first replacement and removed after the second; an earlier save's mark goes
// with it. A file failure is raised with a whole pair in place: the earlier one, or the new one
// when only the flush of the directory after the second replacement failed (when the second
// replacement fails, or the directory's flush after the first, the earlier "hopgat.dat" is put
// back; should that fail too, a line says so first). The mark this save left stays then only
// where a split may stand (a file was put in place and could not be taken back, or whether it
// was is not known); an earlier save's mark stays. The completion screen is then not shown.
void save_setup(SetupFiles files, Screen& screen, const DoorSetup& setup,
                const BoardIdentity& identity);

// Shows the abort screen. Opens no file.
void abort_setup(Screen& screen);

}  // namespace hopgate
