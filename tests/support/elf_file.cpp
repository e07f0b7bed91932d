/*
 * Decodes an ELF file into plain tables and searches them. read_elf_file loads the whole file,
 * checks its identification bytes, then walks the program headers, the section headers and lastly
 * the symbol tables, which need the sections for their names. Header and table fields are read
 * through field(), which throws at the end of the file, so a truncated table stops the reading.
 * direct_callees later goes back to the kept bytes and matches call targets against the symbols.
 */
#include "tests/support/elf_file.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unordered_map>

namespace hopgate::testing {
namespace {

// Little-endian fields of `width` bytes at `at`.
std::uint64_t field(const std::vector<unsigned char>& bytes, std::uint64_t at, int width) {
  if (at + static_cast<std::uint64_t>(width) > bytes.size()) {
    throw std::runtime_error("ELF field past the end of the file");
  }
  std::uint64_t value = 0;
  // Starts at the highest byte and shifts it up: the bytes 34 12 give 0x12, then 0x1234.
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes[at + static_cast<unsigned>(i)];
  return value;
}

// Ends at a zero byte or at the end of the file; an offset past the end gives an empty string.
std::string c_string(const std::vector<unsigned char>& bytes, std::uint64_t at) {
  std::string text;
  while (at < bytes.size() && bytes[at] != 0) text.push_back(static_cast<char>(bytes[at++]));
  return text;
}

struct Section {
  std::string name;
  std::uint32_t type = 0;
  std::uint64_t offset = 0, size = 0, entsize = 0;
  std::uint32_t link = 0;
};

}  // namespace

bool ElfFile::has_segment(std::uint32_t segment_type) const {
  for (const Segment& segment : segments) {
    if (segment.type == segment_type) return true;
  }
  return false;
}

bool ElfFile::has_section(const std::string& name) const {
  for (const std::string& section : section_names) {
    if (section == name) return true;
  }
  return false;
}

std::uint64_t ElfFile::dynamic_value(std::int64_t tag) const {
  auto found = dynamic.find(tag);
  // Meant for tags that occur once: of a repeated one, find may give any of the values. A tag
  // stored with the value 0 looks the same as an absent one.
  return found == dynamic.end() ? 0 : found->second;
}

std::vector<std::string> ElfFile::direct_callees(const Symbol& caller) const {
  // Aliases share an address: a call to it counts under each of their names.
  std::unordered_multimap<std::uint64_t, std::string> functions;
  for (const Symbol& symbol : symbols) {
    // Value 0 marks a symbol without an address here, such as an undefined one, which no call
    // target should match.
    if (symbol.function && symbol.value != 0) functions.emplace(symbol.value, symbol.name);
  }
  const Segment* code = nullptr;
  for (const Segment& segment : segments) {
    // Type 1 is PT_LOAD. The whole function must lie in the part of the segment that the file
    // backs, or there would be no bytes to scan.
    if (segment.type == 1 && caller.value >= segment.vaddr &&
        caller.value + caller.size <= segment.vaddr + segment.filesz) {
      code = &segment;
    }
  }
  std::vector<std::string> callees;
  if (code == nullptr) return callees;
  // From address to file offset: a segment at offset 0x1000 loaded at 0x401000 puts a function at
  // 0x401230 at offset 0x1230.
  const std::uint64_t start = code->offset + (caller.value - code->vaddr);
  // Tries every byte position instead of decoding instructions, so an E8 inside another
  // instruction is tried too; it counts only when its target is exactly the start of a known
  // function. A function called twice is listed twice.
  for (std::uint64_t i = 0; i + 5 <= caller.size; ++i) {
    if (bytes[start + i] != 0xE8) continue;  // call rel32, relative to the next instruction
    const auto displacement = static_cast<std::int32_t>(field(bytes, start + i + 1, 4));
    // The signed displacement is widened with its sign and the sum wraps, so backward calls work:
    // caller at 0x1000, i = 0x10 and displacement -0x20 give 0x1015 - 0x20 = 0xFF5.
    const std::uint64_t target = caller.value + i + 5 + static_cast<std::uint64_t>(displacement);
    auto [first, last] = functions.equal_range(target);
    for (auto name = first; name != last; ++name) callees.push_back(name->second);
  }
  return callees;
}

ElfFile read_elf_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  ElfFile elf;
  elf.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const auto& b = elf.bytes;
  // e_ident: magic, class 2 (64-bit), data 1 (little-endian).
  if (b.size() < 64 || b[0] != 0x7F || b[1] != 'E' || b[2] != 'L' || b[3] != 'F' || b[4] != 2 ||
      b[5] != 1) {
    throw std::runtime_error(path + " is not a 64-bit little-endian ELF file");
  }
  elf.type = static_cast<std::uint16_t>(field(b, 16, 2));
  elf.machine = static_cast<std::uint16_t>(field(b, 18, 2));
  const std::uint64_t phoff = field(b, 32, 8);
  const std::uint64_t shoff = field(b, 40, 8);
  // Entry sizes come from the file, and the loops below step by them rather than by a fixed header
  // size.
  const std::uint64_t phentsize = field(b, 54, 2), phnum = field(b, 56, 2);
  const std::uint64_t shentsize = field(b, 58, 2), shnum = field(b, 60, 2);
  const std::uint64_t shstrndx = field(b, 62, 2);

  for (std::uint64_t i = 0; i < phnum; ++i) {
    const std::uint64_t at = phoff + i * phentsize;
    ElfFile::Segment segment;
    segment.type = static_cast<std::uint32_t>(field(b, at, 4));
    segment.flags = static_cast<std::uint32_t>(field(b, at + 4, 4));
    segment.offset = field(b, at + 8, 8);
    segment.vaddr = field(b, at + 16, 8);
    // The eight bytes at 24, the physical address, are passed over.
    segment.filesz = field(b, at + 32, 8);
    elf.segments.push_back(segment);
    if (segment.type == 2) {  // PT_DYNAMIC: 16-byte entries of tag and value, DT_NULL ends them
      for (std::uint64_t d = segment.offset; d + 16 <= segment.offset + segment.filesz; d += 16) {
        const auto tag = static_cast<std::int64_t>(field(b, d, 8));
        if (tag == 0) break;
        // A multimap keeps every entry of a tag that may repeat, such as DT_NEEDED.
        elf.dynamic.emplace(tag, field(b, d + 8, 8));
      }
    }
  }

  std::vector<Section> sections;
  for (std::uint64_t i = 0; i < shnum; ++i) {
    const std::uint64_t at = shoff + i * shentsize;
    Section section;
    // The table that holds the names is itself a section and may come later in the list, so names
    // can be looked up only once all headers are read.
    section.name = std::to_string(field(b, at, 4));  // the name's offset, resolved below
    section.type = static_cast<std::uint32_t>(field(b, at + 4, 4));
    section.offset = field(b, at + 24, 8);
    section.size = field(b, at + 32, 8);
    section.link = static_cast<std::uint32_t>(field(b, at + 40, 4));
    section.entsize = field(b, at + 56, 8);
    sections.push_back(section);
  }
  // With an index out of range, section_names stays empty; the symbol tables are still read, as
  // they are found by type and not by name.
  if (shstrndx < sections.size()) {
    for (Section& section : sections) {
      section.name = c_string(b, sections[shstrndx].offset + std::stoull(section.name));
      elf.section_names.push_back(section.name);
    }
  }
  for (const Section& section : sections) {
    // SHT_SYMTAB 2 and SHT_DYNSYM 11: name offset (4), info (1), other (1), section index (2),
    // value (8), size (8).
    if ((section.type != 2 && section.type != 11) || section.entsize < 24 ||
        section.link >= sections.size()) {
      continue;
    }
    // The link field of a symbol table is the index of the section that holds its strings.
    const Section& names = sections[section.link];
    // The entry size was checked above to be at least 24, so the loop always advances and no entry
    // overlaps the next.
    for (std::uint64_t at = section.offset; at + 24 <= section.offset + section.size;
         at += section.entsize) {
      ElfFile::Symbol symbol;
      symbol.name = c_string(b, names.offset + field(b, at, 4));
      // The low four bits are the type and the high four the binding: 0x12 is a global function.
      symbol.function = (field(b, at + 4, 1) & 0x0F) == 2;  // STT_FUNC
      symbol.value = field(b, at + 8, 8);
      symbol.size = field(b, at + 16, 8);
      symbol.imported = section.type == 11 && field(b, at + 6, 2) == 0;  // SHN_UNDEF
      (section.type == 2 ? elf.symbols : elf.dynamic_symbols).push_back(symbol);
    }
  }
  return elf;
}

}  // namespace hopgate::testing
