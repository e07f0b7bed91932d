// A measuring build of a DOS program: at its end it writes MEMUSE.TXT in the current
// directory with what the run took, for the README's figures:
//   conventional  the largest free block of DOS memory while it ran (int 21h 48h with
//                 FFFFh paragraphs: refused, with the largest free in BX), in bytes
//   heap          how far the program's heap (sbrk) grew from its start to its end, in bytes;
//                 DJGPP's malloc gives nothing back, so that is its peak
//   physical-free the DPMI host's free physical memory at the start and at the end, in bytes
//                 (_go32_dpmi_remaining_physical_memory; what the host has left in RAM)
// Linked into a copy of the program; the programs themselves have none of it.
#include <dpmi.h>
#include <go32.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

unsigned long largest_dos_block() {
  __dpmi_regs r{};
  r.h.ah = 0x48;
  r.x.bx = 0xffff;
  __dpmi_int(0x21, &r);
  return static_cast<unsigned long>(r.x.bx) * 16;
}

unsigned long dpmi_free() { return _go32_dpmi_remaining_physical_memory(); }

struct Start {
  char* heap = static_cast<char*>(sbrk(0));
  unsigned long conventional = largest_dos_block();
  unsigned long free_at_start = dpmi_free();
};

Start& start() {
  static Start measured;
  return measured;
}

void report() {
  const char* end = static_cast<char*>(sbrk(0));
  std::FILE* file = std::fopen("MEMUSE.TXT", "w");
  if (file == nullptr) return;
  std::fprintf(file, "conventional %lu\nheap %ld\nphysical-free %lu %lu\n", start().conventional,
               static_cast<long>(end - start().heap), start().free_at_start, dpmi_free());
  std::fclose(file);
}

// Taken before main, and reported by every end that runs the exit handlers.
const bool registered = (start(), std::atexit(report) == 0);

}  // namespace
