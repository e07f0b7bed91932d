/* A stand-in for a program a batch file runs: it adds its own name to C:\RAN.TXT and ends
   with the errorlevel written in C:\STATUS.TXT (0 when there is none). Copied under the
   names of the programs a batch file under test starts. */
#include <ctype.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  (void)argc;
  const char* name = argv[0];
  for (const char* p = argv[0]; *p; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') name = p + 1;
  FILE* ran = fopen("C:\\RAN.TXT", "ab");
  if (!ran) return 250;
  for (const char* p = name; *p && *p != '.'; ++p) fputc(toupper((unsigned char)*p), ran);
  fputs("\r\n", ran);
  if (fclose(ran) != 0) return 250;
  int status = 0;
  FILE* in = fopen("C:\\STATUS.TXT", "rb");
  if (in) {
    if (fscanf(in, "%d", &status) != 1) status = 251;
    fclose(in);
  }
  return status;
}
