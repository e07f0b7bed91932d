// The floor of a door run that never leaves a half-written drop file, on DOS: one 200-byte file
// written under a temporary name in the current directory and put in place of DORINFO1.DEF by
// the DOS calls of hopgat's replacement, without its commit to the disk. A DOS rename never
// replaces a file, so the old file is renamed aside first and deleted after: int 21h 5Bh
// (create new), 40h (write), 3Eh (close), 56h (rename) twice and 41h (delete).
#include <dos.h>
#include <stdio.h>

int main() {
  char bytes[200];
  for (char& c : bytes) c = 'x';
  int handle = -1;
  if (_dos_creatnew("DORINFO1.$DE", _A_NORMAL, &handle) != 0) return 1;
  unsigned written = 0;
  const bool wrote =
      _dos_write(handle, bytes, sizeof bytes, &written) == 0 && written == sizeof bytes;
  if (_dos_close(handle) != 0 || !wrote) return 1;
  const bool had_old = _rename("DORINFO1.DEF", "DORINFO1.~DE") == 0;
  if (_rename("DORINFO1.$DE", "DORINFO1.DEF") != 0) return 1;
  return had_old && remove("DORINFO1.~DE") != 0 ? 1 : 0;
}
