// The standard streams of a DOS program, and what its start-up and its end are given in their
// place by the C and C++ run-times: both programs call fill_closed_standard_streams first, so
// the definitions below are linked into both, ahead of the run-times' own.
#include <crt0.h>

#include <cstdlib>
#include <exception>

#include "host/dos/dos_calls.h"
#include "host/standard_streams.h"

// DJGPP's start-up expands wildcards in the arguments as a Unix shell does; the programs take
// their arguments as given, as on the other hosts, so nothing is expanded.
char** __crt0_glob_function(char*) { return nullptr; }

namespace __gnu_cxx {
// The handler of an exception that nothing catches. Both programs catch every failure in
// main, so this is never reached; the run-time's own handler would print the exception's
// type, and bring in the C++ name demangler for that: about 45 KB of every program, read from
// the disk at each door run.
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

namespace hopgate {

bool fill_closed_standard_streams() {
  for (int stream = 0; stream <= 2; ++stream) {
    unsigned information = 0;
    // DOS answers for an open handle only.
    if (dos::device_information(stream, information) == 0) continue;
    int null_device = -1;
    if (dos::open_file("NUL", dos::kOpenReadWrite, null_device) != 0) return false;
    if (null_device != stream) {
      const unsigned error = dos::force_duplicate(null_device, stream);
      dos::close_file(null_device);
      if (error != 0) return false;
    }
  }
  return true;
}

}  // namespace hopgate
