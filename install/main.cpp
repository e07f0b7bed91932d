#include <cstdio>

int main() {
  std::puts("HOPINST: the installer is not built yet.");
  return 1;
}
