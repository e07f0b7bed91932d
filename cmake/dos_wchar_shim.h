// The wide-string functions that GoogleTest calls and DJGPP's C library lacks (it has no wide
// characters at all). Force-included into GoogleTest's own sources in the DOS build only;
// nothing of Hopgate uses wide strings.
#pragma once
#include <stddef.h>
#include <wchar.h>
#include <wctype.h>
#ifdef __cplusplus
extern "C" {
#endif
size_t wcslen(const wchar_t* s);
int wcscmp(const wchar_t* a, const wchar_t* b);
wchar_t* wcsstr(const wchar_t* haystack, const wchar_t* needle);
wint_t towlower(wint_t c);
#ifdef __cplusplus
}
#endif
