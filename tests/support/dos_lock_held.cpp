// The test build's try at the usage log's lock on DOS: always refused as held by another
// program (DOS error 21h, lock violation), as on a network where another node holds it. DOSBox
// keeps no DOS file locks, so this stands in for the other node: the run waits out its bound
// and makes no entry, and the log stays as it was.
#include "host/dos/dos_calls.h"
#include "host/dos/lock_attempt.h"

namespace hopgate {

unsigned try_lock_file(int) { return dos::kLockViolation; }

}  // namespace hopgate
