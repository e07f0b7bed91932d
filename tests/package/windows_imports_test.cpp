// The Windows programs start on every Windows that README.md names: each function they import
// is one that Windows Vista already had. A function that is newer, or one not known here yet,
// fails the test with its name; add a new one to the table with the oldest Windows that has it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/pe_file.h"

namespace hopgate {
namespace {

enum class Windows { Nt4, W2000, Xp, Vista, W7, W8, W10 };

// The oldest Windows the programs are for: 32-bit Vista, with NTVDM for the DOS board.
// (XP is out of reach: the threads runtime of the compiler imports GetTickCount64, and the
// name of a file a link leads to needs GetFinalPathNameByHandleW, both Vista's.)
constexpr Windows kOldest = Windows::Vista;

const char* name_of(Windows w) {
  static const char* const names[] = {"NT 4", "2000", "XP", "Vista", "7", "8", "10"};
  return names[static_cast<int>(w)];
}

// The DLLs a program may import from: the system's own, there on every Windows.
const std::map<std::string, Windows>& dlls() {
  static const std::map<std::string, Windows> table = {{"KERNEL32.dll", Windows::Nt4},
                                                       {"msvcrt.dll", Windows::W2000},
                                                       {"ADVAPI32.dll", Windows::Nt4}};
  return table;
}

// Each function known here, with the oldest Windows whose DLL exports it. Functions newer than
// kOldest stand here so that a change that brings one in is told why it cannot.
const std::map<std::string, Windows>& functions() {
  static const std::map<std::string, Windows> table = {
      // KERNEL32.dll
      {"AddVectoredExceptionHandler", Windows::Xp},
      {"CancelIoEx", Windows::Vista},
      {"CloseHandle", Windows::Nt4},
      {"CreateEventA", Windows::Nt4},
      {"CreateEventW", Windows::Nt4},
      {"CreateFileW", Windows::Nt4},
      {"CreateHardLinkW", Windows::W2000},
      {"CreateSemaphoreA", Windows::Nt4},
      {"DeleteCriticalSection", Windows::Nt4},
      {"DeleteFileW", Windows::Nt4},
      {"DeviceIoControl", Windows::Nt4},
      {"DuplicateHandle", Windows::Nt4},
      {"EnterCriticalSection", Windows::Nt4},
      {"EscapeCommFunction", Windows::Nt4},
      {"FileTimeToSystemTime", Windows::Nt4},
      {"FillConsoleOutputAttribute", Windows::Nt4},
      {"FillConsoleOutputCharacterW", Windows::Nt4},
      {"FindClose", Windows::Nt4},
      {"FindFirstFileW", Windows::Nt4},
      {"FindNextFileW", Windows::Nt4},
      {"FlushFileBuffers", Windows::Nt4},
      {"FreeLibrary", Windows::Nt4},
      {"GetCommState", Windows::Nt4},
      {"GetConsoleMode", Windows::Nt4},
      {"GetConsoleScreenBufferInfo", Windows::Nt4},
      {"GetCurrentProcess", Windows::Nt4},
      {"GetCurrentProcessId", Windows::Nt4},
      {"GetCurrentThread", Windows::Nt4},
      {"GetCurrentThreadId", Windows::Nt4},
      {"GetFileAttributesW", Windows::Nt4},
      {"GetFileInformationByHandle", Windows::Nt4},
      {"GetFileType", Windows::Nt4},
      {"GetFinalPathNameByHandleW", Windows::Vista},
      {"GetFullPathNameW", Windows::Nt4},
      {"GetHandleInformation", Windows::Nt4},
      {"GetLastError", Windows::Nt4},
      {"GetLocalTime", Windows::Nt4},
      {"GetLongPathNameW", Windows::W2000},
      {"GetModuleHandleA", Windows::Nt4},
      {"GetModuleHandleW", Windows::Nt4},
      {"GetOverlappedResult", Windows::Nt4},
      {"GetProcAddress", Windows::Nt4},
      {"GetProcessAffinityMask", Windows::Nt4},
      {"GetProcessTimes", Windows::Nt4},
      {"GetStartupInfoA", Windows::Nt4},
      {"GetStdHandle", Windows::Nt4},
      {"GetSystemTimeAdjustment", Windows::Nt4},
      {"GetSystemTimeAsFileTime", Windows::Nt4},
      {"GetThreadContext", Windows::Nt4},
      {"GetThreadPriority", Windows::Nt4},
      {"GetThreadTimes", Windows::Nt4},
      {"GetTickCount64", Windows::Vista},
      {"InitializeCriticalSection", Windows::Nt4},
      {"IsDBCSLeadByteEx", Windows::Nt4},
      {"IsDebuggerPresent", Windows::Nt4},
      {"LeaveCriticalSection", Windows::Nt4},
      {"LoadLibraryA", Windows::Nt4},
      {"LoadLibraryW", Windows::Nt4},
      {"LocalFree", Windows::Nt4},
      {"LockFileEx", Windows::Nt4},
      {"MoveFileExW", Windows::Nt4},
      {"MultiByteToWideChar", Windows::Nt4},
      {"OpenProcess", Windows::Nt4},
      {"OutputDebugStringA", Windows::Nt4},
      {"PurgeComm", Windows::Nt4},
      {"QueryPerformanceCounter", Windows::Nt4},
      {"QueryPerformanceFrequency", Windows::Nt4},
      {"RaiseException", Windows::Nt4},
      {"ReadConsoleW", Windows::Nt4},
      {"ReadFile", Windows::Nt4},
      {"ReleaseSemaphore", Windows::Nt4},
      {"RemoveVectoredExceptionHandler", Windows::Xp},
      {"ResetEvent", Windows::Nt4},
      {"ResumeThread", Windows::Nt4},
      {"RtlCaptureContext", Windows::Xp},
      {"RtlLookupFunctionEntry", Windows::Xp},  // 64-bit editions only, from the first
      {"RtlUnwindEx", Windows::Xp},             // 64-bit editions only, from the first
      {"RtlVirtualUnwind", Windows::Xp},        // 64-bit editions only, from the first
      {"SetCommState", Windows::Nt4},
      {"SetCommTimeouts", Windows::Nt4},
      {"SetConsoleCtrlHandler", Windows::Nt4},
      {"SetConsoleCursorPosition", Windows::Nt4},
      {"SetConsoleTextAttribute", Windows::Nt4},
      {"SetEvent", Windows::Nt4},
      {"SetFileAttributesW", Windows::Nt4},
      {"SetLastError", Windows::Nt4},
      {"SetProcessAffinityMask", Windows::Nt4},
      {"SetStdHandle", Windows::Nt4},
      {"SetSystemTime", Windows::Nt4},
      {"SetThreadContext", Windows::Nt4},
      {"SetThreadPriority", Windows::Nt4},
      {"SetUnhandledExceptionFilter", Windows::Nt4},
      {"Sleep", Windows::Nt4},
      {"SuspendThread", Windows::Nt4},
      {"TlsAlloc", Windows::Nt4},
      {"TlsGetValue", Windows::Nt4},
      {"TlsSetValue", Windows::Nt4},
      {"TryEnterCriticalSection", Windows::Nt4},
      {"UnlockFileEx", Windows::Nt4},
      {"VirtualProtect", Windows::Nt4},
      {"VirtualQuery", Windows::Nt4},
      {"WaitForMultipleObjects", Windows::Nt4},
      {"WaitForSingleObject", Windows::Nt4},
      {"WideCharToMultiByte", Windows::Nt4},
      {"WriteConsoleW", Windows::Nt4},
      {"WriteFile", Windows::Nt4},
      // ADVAPI32.dll: the security descriptor of an owner-only temporary
      {"AddAccessAllowedAce", Windows::Nt4},
      {"GetLengthSid", Windows::Nt4},
      {"GetNamedSecurityInfoW", Windows::Nt4},
      {"GetSecurityDescriptorControl", Windows::Nt4},
      {"GetTokenInformation", Windows::Nt4},
      {"InitializeAcl", Windows::Nt4},
      {"InitializeSecurityDescriptor", Windows::Nt4},
      {"OpenProcessToken", Windows::Nt4},
      {"SetSecurityDescriptorDacl", Windows::Nt4},
      {"SetSecurityDescriptorControl", Windows::W2000},
      {"SetSecurityInfo", Windows::Nt4},
      // Newer than kOldest: not to be used.
      {"CreateFile2", Windows::W8},
      {"GetSystemTimePreciseAsFileTime", Windows::W8},
      {"WaitOnAddress", Windows::W8},
      {"SetThreadDescription", Windows::W10},
      {"GetCurrentProcessorNumberEx", Windows::W7},
      // msvcrt.dll, the C runtime of Windows itself
      {"__C_specific_handler", Windows::Xp},  // 64-bit editions only, from the first
      {"___lc_codepage_func", Windows::Xp},
      {"___mb_cur_max_func", Windows::Xp},
      {"__getmainargs", Windows::W2000},
      {"__initenv", Windows::W2000},
      {"__iob_func", Windows::W2000},
      {"__mb_cur_max", Windows::W2000},
      {"__p__acmdln", Windows::W2000},
      {"__p__commode", Windows::W2000},
      {"__p__fmode", Windows::W2000},
      {"__set_app_type", Windows::W2000},
      {"__setusermatherr", Windows::W2000},
      {"_acmdln", Windows::W2000},
      {"_amsg_exit", Windows::W2000},
      {"_beginthreadex", Windows::W2000},
      {"_cexit", Windows::W2000},
      {"_close", Windows::W2000},
      {"_commode", Windows::W2000},
      {"_endthreadex", Windows::W2000},
      {"_errno", Windows::W2000},
      {"_fmode", Windows::W2000},
      {"_initterm", Windows::W2000},
      {"_iob", Windows::W2000},
      {"_onexit", Windows::W2000},
      {"_read", Windows::W2000},
      {"_setjmp", Windows::W2000},
      {"_setjmp3", Windows::W2000},
      {"_strdup", Windows::W2000},
      {"_ultoa", Windows::W2000},
      {"abort", Windows::W2000},
      {"atoi", Windows::W2000},
      {"calloc", Windows::W2000},
      {"exit", Windows::W2000},
      {"fflush", Windows::W2000},
      {"fprintf", Windows::W2000},
      {"fputc", Windows::W2000},
      {"fputs", Windows::W2000},
      {"fputwc", Windows::W2000},
      {"free", Windows::W2000},
      {"fwprintf", Windows::W2000},
      {"fwrite", Windows::W2000},
      {"isalpha", Windows::W2000},
      {"localeconv", Windows::W2000},
      {"longjmp", Windows::W2000},
      {"malloc", Windows::W2000},
      {"memchr", Windows::W2000},
      {"memcmp", Windows::W2000},
      {"memcpy", Windows::W2000},
      {"memmove", Windows::W2000},
      {"memset", Windows::W2000},
      {"printf", Windows::W2000},
      {"realloc", Windows::W2000},
      {"setlocale", Windows::W2000},
      {"signal", Windows::W2000},
      {"strchr", Windows::W2000},
      {"strcmp", Windows::W2000},
      {"strerror", Windows::W2000},
      {"strlen", Windows::W2000},
      {"strncmp", Windows::W2000},
      {"tolower", Windows::W2000},
      {"toupper", Windows::W2000},
      {"towupper", Windows::W2000},
      {"vfprintf", Windows::W2000},
      {"wcslen", Windows::W2000},
  };
  return table;
}

const std::vector<std::string>& programs() {
  static const std::vector<std::string> paths = {HOPGAT_PATH, HOPINST_PATH};
  return paths;
}

TEST(WindowsImportsTest, EveryImportIsAFunctionThatTheOldestWindowsHas) {
  for (const std::string& path : programs()) {
    SCOPED_TRACE(path);
    const testing::PeFile pe = testing::read_pe_file(path);
    ASSERT_GT(pe.imports.size(), 50U) << "the import table was not read";
    EXPECT_TRUE(pe.delayed_imports.empty()) << "a DLL loaded late escapes this check";
    for (const testing::PeFile::Import& import : pe.imports) {
      const std::string what = import.dll + "!" + import.function;
      const auto dll = dlls().find(import.dll);
      EXPECT_NE(dll, dlls().end()) << what << ": a DLL that is not part of every Windows";
      // An ordinal says nothing about which Windows has the function.
      EXPECT_FALSE(import.function.empty())
          << import.dll << " #" << import.ordinal << ": by ordinal";
      const auto known = functions().find(import.function);
      if (known == functions().end()) {
        ADD_FAILURE() << what << " is not in the table: add it with the oldest Windows that has it";
      } else {
        EXPECT_LE(known->second, kOldest)
            << what << " first came with Windows " << name_of(known->second) << ", after Windows "
            << name_of(kOldest);
      }
    }
  }
}

TEST(WindowsImportsTest, HeadersLetTheOldestWindowsLoadTheProgramsForTheirProcessor) {
  for (const std::string& path : programs()) {
    SCOPED_TRACE(path);
    const testing::PeFile pe = testing::read_pe_file(path);
    // The loader refuses a program whose subsystem version is above its own (Vista is 6.0).
    EXPECT_LE(pe.major_subsystem_version * 100 + pe.minor_subsystem_version, 600);
    EXPECT_EQ(pe.subsystem, 3) << "a console program";
    EXPECT_EQ(pe.machine, HOPGATE_WINDOWS_X86 ? 0x14C : 0x8664);
    EXPECT_EQ(pe.pe32_plus, !HOPGATE_WINDOWS_X86);
  }
}

}  // namespace
}  // namespace hopgate
