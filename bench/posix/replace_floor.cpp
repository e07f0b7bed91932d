// The floor of a door run that never leaves a half-written drop file: one 200-byte file
// written under a temporary name in the current directory and renamed over DORINFO1.DEF, with
// no flush (a run with logging off does not flush its drop file either). Built with the same
// compiler, flags and link options as hopgat, and nothing more than the system's own calls.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main() {
  char bytes[200];
  for (char& c : bytes) c = 'x';
  const int fd = ::open("DORINFO1.TMP", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return 1;
  const bool written = ::write(fd, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes);
  if (::close(fd) != 0 || !written) return 1;
  return ::rename("DORINFO1.TMP", "DORINFO1.DEF") == 0 ? 0 : 1;
}
