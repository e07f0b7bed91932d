#pragma once

#include <memory>
#include <string>

namespace hopgate {

// The steps of a whole-file replacement on DOS, where a rename never replaces a file. For a
// file NAME.EXT the new content is written as NAME$.EXT and the old file is set aside as
// NAME~.EXT (for a base name of eight letters, DORINFO1.DEF: DORINFO1.$DE and DORINFO1.~DE):
//   Written      NAME$.EXT holds the whole new content, committed to the disk (int 21h 68h)
//                and closed
//   OldAside     NAME.EXT has been renamed to NAME~.EXT (skipped for a new file)
//   NewInPlace   NAME$.EXT has been renamed to NAME.EXT
//   OldRemoved   NAME~.EXT has been deleted: the replacement is done
// A run ended after any step leaves the old file or the new one under NAME.EXT, or nothing
// there and the old file as NAME~.EXT; the next look at NAME.EXT through this host (a read,
// a replacement, a pin, a removal) puts that right first (see mend_leftovers), and the next
// replacement of NAME.EXT deletes a NAME$.EXT that never took the name.
enum class ReplacementStep { Written, OldAside, NewInPlace, OldRemoved };

// "written", "old-aside", "new-in-place", "old-removed"
const char* replacement_step_name(ReplacementStep step);

// Told of every step a replacement has just finished: the seam where a test ends the program
// at a step. The programs' own is quiet.
class ReplacementSteps {
 public:
  virtual ~ReplacementSteps() = default;
  // `full_name` is the replaced file's full DOS name (C:\PCB\DORINFO1.DEF).
  virtual void reached(ReplacementStep step, const std::string& full_name) = 0;
};

// The steps observer the programs are built with. This function alone is in its own object
// file: a test build links its own definition first and so replaces it.
std::unique_ptr<ReplacementSteps> make_replacement_steps();

}  // namespace hopgate
