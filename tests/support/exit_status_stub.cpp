// A stand-in Windows program for batch file tests: adds the name it was started by to
// ran.txt in the current directory, then ends with the status in HOPGATE_STUB_STATUS (0 when
// unset).
#include <cstdio>
#include <cstdlib>

int main(int /*argc*/, char** argv) {
  std::FILE* ran = std::fopen("ran.txt", "a");
  if (ran == nullptr) return 99;
  std::fprintf(ran, "%s\n", argv[0]);
  if (std::fclose(ran) != 0) return 99;
  const char* status = std::getenv("HOPGATE_STUB_STATUS");
  return status == nullptr ? 0 : std::atoi(status);
}
