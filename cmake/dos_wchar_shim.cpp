// Plain forms of the wide-string functions GoogleTest needs on DOS (see dos_wchar_shim.h):
// its wide-string assertions compare and search, and fold ASCII letters only.
#include "cmake/dos_wchar_shim.h"

extern "C" {

size_t wcslen(const wchar_t* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

int wcscmp(const wchar_t* a, const wchar_t* b) {
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return (*a > *b) - (*a < *b);
}

wchar_t* wcsstr(const wchar_t* haystack, const wchar_t* needle) {
  const size_t length = wcslen(needle);
  for (; *haystack != 0; ++haystack) {
    size_t i = 0;
    while (i < length && haystack[i] == needle[i]) ++i;
    if (i == length) return const_cast<wchar_t*>(haystack);
  }
  return length == 0 ? const_cast<wchar_t*>(haystack) : nullptr;
}

wint_t towlower(wint_t c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
}
