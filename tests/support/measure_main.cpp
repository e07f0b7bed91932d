// hopgate_measure RESULT_FILE ADDRESS_SPACE PROGRAM [ARGS...]
//
// Runs PROGRAM with ARGS under an address-space limit of ADDRESS_SPACE bytes (0: none) and
// writes "EXIT_STATUS SIGNAL MAX_RSS_KIB" to RESULT_FILE. The tests run programs through it
// because a process forked from the test program counts the test program's memory in its own
// peak until it execs; forked from this small one, the program's peak is its own.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 4) return 125;
  const pid_t pid = ::fork();
  if (pid < 0) return 125;
  if (pid == 0) {
    const rlim_t address_space = std::strtoull(argv[2], nullptr, 10);
    if (address_space != 0) {
      const rlimit limit{address_space, address_space};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    }
    ::execv(argv[3], argv + 3);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return 125;
  }
  std::FILE* result = std::fopen(argv[1], "w");
  if (result == nullptr) return 125;
  std::fprintf(result, "%d %d %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1,
               WIFSIGNALED(status) ? WTERMSIG(status) : 0, usage.ru_maxrss);
  return std::fclose(result) == 0 ? 0 : 125;
}
