#pragma once

#include "common/setup_files.h"
#include "door/caller_record.h"
#include "host/file_operations.h"
#include "host/file_system.h"

namespace hopgate {

inline constexpr const char* kDropFileName = "DORINFO1.DEF";

// Writes the twelve lines of DORINFO1.DEF in the current directory from the board's side
// and the caller's. The caller's texts are written line-safe. The file is replaced whole
// (open_replacement): a door reading it meanwhile finds the earlier file or the new one, and
// a failure or a kill before the end leaves the earlier one.
void write_drop_lines(FileOperations& files, const BoardIdentity& board,
                      const CallerIdentity& caller);

// Reads BOARDID.CFG, then writes DORINFO1.DEF. A failure reading BOARDID.CFG comes before
// DORINFO1.DEF is started, so an earlier drop file stays as it was.
void write_drop_file(FileReader& files, FileOperations& replacements, const CallerIdentity& caller);

}  // namespace hopgate
