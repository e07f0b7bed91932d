// The floor of a door run that never leaves a half-written drop file, on Windows: one 200-byte
// file written under a temporary name in the current directory and moved over DORINFO1.DEF,
// with no flush, by the same Win32 calls as hopgat's replacement (CreateFileW, WriteFile,
// MoveFileExW). Built with the same compiler, flags and link options as hopgat.
#include <windows.h>

int main() {
  char bytes[200];
  for (char& c : bytes) c = 'x';
  const HANDLE file = ::CreateFileW(L"DORINFO1.TMP", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  const bool wrote =
      ::WriteFile(file, bytes, sizeof bytes, &written, nullptr) != 0 && written == sizeof bytes;
  if (!::CloseHandle(file) || !wrote) return 1;
  return ::MoveFileExW(L"DORINFO1.TMP", L"DORINFO1.DEF", MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
