/* SETTLE MS: waits MS milliseconds. Run at the end of a session with a caller line: DOSBox
   passes what the emulated UART has sent on to its socket in its own time, and a session
   that ends at once can lose the last bytes on the way, which a real line would still
   carry after the program. */
#include <dos.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  delay((unsigned)atoi(argv[1]));
  return 0;
}
