#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace hopgate::testing {

// What the hardening checks need of a 64-bit little-endian ELF program, read from its headers,
// its dynamic section and its symbol table (all fields decoded byte by byte, low byte first).
struct ElfFile {
  struct Segment {
    std::uint32_t type = 0;   // PT_*
    std::uint32_t flags = 0;  // PF_X 1, PF_W 2, PF_R 4
    std::uint64_t offset = 0, vaddr = 0, filesz = 0;
  };
  struct Symbol {
    std::string name;
    std::uint64_t value = 0, size = 0;
    bool function = false;
    bool imported = false;  // from .dynsym and undefined here: bound from a shared library
  };

  std::uint16_t type = 0;     // ET_EXEC 2, ET_DYN 3
  std::uint16_t machine = 0;  // EM_X86_64 62
  std::vector<Segment> segments;
  std::vector<std::string> section_names;
  std::multimap<std::int64_t, std::uint64_t> dynamic;  // tag -> value, in file order per tag
  std::vector<Symbol> symbols;                         // .symtab, empty when stripped
  std::vector<Symbol> dynamic_symbols;                 // .dynsym
  std::vector<unsigned char> bytes;                    // the whole file

  bool has_segment(std::uint32_t segment_type) const;
  bool has_section(const std::string& name) const;
  // The value of the dynamic tag, or 0 when the tag is absent.
  std::uint64_t dynamic_value(std::int64_t tag) const;
  // The names of the functions that the function `caller` calls directly (x86-64 `call rel32`),
  // every name of an aliased function.
  std::vector<std::string> direct_callees(const Symbol& caller) const;
};

// Reads the ELF file at `path`; throws std::runtime_error when it is not a 64-bit
// little-endian ELF file.
ElfFile read_elf_file(const std::string& path);

}  // namespace hopgate::testing
