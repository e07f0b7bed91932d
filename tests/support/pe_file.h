#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hopgate::testing {

// What the checks of the Windows programs need of a PE file (a Windows .exe), read from its
// headers and its import table; every field is decoded byte by byte, low byte first.
struct PeFile {
  struct Import {
    std::string dll;       // as the import table spells it (KERNEL32.dll)
    std::string function;  // empty for an import by ordinal
    std::uint16_t ordinal = 0;
  };

  std::uint16_t machine = 0;  // IMAGE_FILE_MACHINE_I386 0x14C, _AMD64 0x8664
  bool pe32_plus = false;     // the 64-bit optional header
  std::uint16_t subsystem = 0;
  std::uint16_t major_subsystem_version = 0, minor_subsystem_version = 0;
  std::uint16_t major_os_version = 0, minor_os_version = 0;
  std::vector<Import> imports;          // the import directory, in file order
  std::vector<Import> delayed_imports;  // the delay-load directory
};

// Reads the PE file at `path`; throws std::runtime_error when it is not one, or a field lies
// outside the file.
PeFile read_pe_file(const std::string& path);

}  // namespace hopgate::testing
