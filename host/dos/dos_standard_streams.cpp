// The standard streams of a DOS program, and what its start-up and its end are given in their
// place by the C and C++ run-times: both programs call fill_closed_standard_streams first, so
// the definitions below are linked into both, ahead of the run-times' own.
#include <crt0.h>

#include <cstdlib>
#include <exception>
#include <random>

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

// The C++ run-time's old-ABI string member (which its standard exceptions hold) carries
// random_device's constructor from such a string, which calls this. Linking the run-time's own
// brings its random_device, the system clock, gettimeofday and localtime: about 20 KB that
// neither program uses, as neither makes a random_device. Code that did make one would link
// the run-time's random_device and stop the link at this second definition, never reach it.
void std::random_device::_M_init(const char*, std::size_t) { std::abort(); }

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
