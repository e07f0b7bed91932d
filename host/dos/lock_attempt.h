#pragma once

namespace hopgate {

// One try at the usage log's lock on the open lock file `handle`: DOS's answer, 0 or its
// error code. The programs' own is int 21h 5Ch on the file's first byte. This function alone
// is in its own object file: a test build links its own definition first and so replaces it,
// to be answered as a system where another node holds the lock.
unsigned try_lock_file(int handle);

}  // namespace hopgate
