// The programs' own try at the lock, kept alone in this file so that a test build can link
// its own in place of this one.
#include "host/dos/lock_attempt.h"

#include "host/dos/dos_calls.h"

namespace hopgate {

unsigned try_lock_file(int handle) { return dos::lock_region(handle, 0, 1); }

}  // namespace hopgate
