#include "tests/support/pe_file.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace hopgate::testing {
namespace {

class Bytes {
 public:
  explicit Bytes(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}

  // The little-endian field of `width` bytes at `at`.
  std::uint64_t field(std::uint64_t at, int width) const {
    if (at + static_cast<std::uint64_t>(width) > bytes_.size()) {
      throw std::runtime_error("PE field past the end of the file");
    }
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
      value = (value << 8) | bytes_[at + static_cast<unsigned>(i)];
    return value;
  }

  std::string c_string(std::uint64_t at) const {
    std::string text;
    while (at < bytes_.size() && bytes_[at] != 0) text.push_back(static_cast<char>(bytes_[at++]));
    if (at >= bytes_.size()) throw std::runtime_error("PE name past the end of the file");
    return text;
  }

 private:
  std::vector<unsigned char> bytes_;
};

struct Section {
  std::uint32_t address = 0, size = 0, raw_offset = 0, raw_size = 0;
};

// Where in the file the image address `rva` lies.
std::uint64_t file_offset(const std::vector<Section>& sections, std::uint64_t rva) {
  for (const Section& s : sections) {
    const std::uint32_t extent = s.size > s.raw_size ? s.size : s.raw_size;
    if (rva >= s.address && rva < std::uint64_t{s.address} + extent) {
      return rva - s.address + s.raw_offset;
    }
  }
  throw std::runtime_error("PE address in no section");
}

// The functions named by one lookup table (thunks of 4 or 8 bytes, ending in 0).
void read_thunks(const Bytes& file, const std::vector<Section>& sections, std::uint64_t table,
                 bool wide, const std::string& dll, std::vector<PeFile::Import>& out) {
  const int width = wide ? 8 : 4;
  const std::uint64_t ordinal_flag = wide ? (std::uint64_t{1} << 63) : (std::uint64_t{1} << 31);
  for (std::uint64_t at = file_offset(sections, table);; at += static_cast<unsigned>(width)) {
    const std::uint64_t thunk = file.field(at, width);
    if (thunk == 0) return;
    PeFile::Import import{dll, {}, 0};
    if ((thunk & ordinal_flag) != 0) {
      import.ordinal = static_cast<std::uint16_t>(thunk & 0xFFFF);
    } else {
      // A hint of two bytes, then the name.
      import.function = file.c_string(file_offset(sections, thunk & 0x7FFFFFFF) + 2);
    }
    out.push_back(import);
  }
}

}  // namespace

PeFile read_pe_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  const Bytes file{std::vector<unsigned char>{std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()}};
  if (file.field(0, 2) != 0x5A4D) throw std::runtime_error(path + " has no MZ header");
  const std::uint64_t pe = file.field(0x3C, 4);
  if (file.field(pe, 4) != 0x4550) throw std::runtime_error(path + " has no PE signature");

  PeFile result;
  const std::uint64_t coff = pe + 4;
  result.machine = static_cast<std::uint16_t>(file.field(coff, 2));
  const auto section_count = static_cast<unsigned>(file.field(coff + 2, 2));
  const std::uint64_t optional_size = file.field(coff + 16, 2);
  const std::uint64_t optional = coff + 20;
  const std::uint64_t magic = file.field(optional, 2);
  if (magic != 0x10B && magic != 0x20B) throw std::runtime_error(path + ": unknown PE magic");
  result.pe32_plus = magic == 0x20B;
  result.major_os_version = static_cast<std::uint16_t>(file.field(optional + 40, 2));
  result.minor_os_version = static_cast<std::uint16_t>(file.field(optional + 42, 2));
  result.major_subsystem_version = static_cast<std::uint16_t>(file.field(optional + 48, 2));
  result.minor_subsystem_version = static_cast<std::uint16_t>(file.field(optional + 50, 2));
  result.subsystem = static_cast<std::uint16_t>(file.field(optional + 68, 2));
  const std::uint64_t directories = optional + (result.pe32_plus ? 112 : 96);
  const std::uint64_t directory_count = file.field(directories - 4, 4);

  std::vector<Section> sections;
  for (unsigned i = 0; i < section_count; ++i) {
    const std::uint64_t at = optional + optional_size + std::uint64_t{i} * 40;
    sections.push_back(Section{static_cast<std::uint32_t>(file.field(at + 12, 4)),
                               static_cast<std::uint32_t>(file.field(at + 8, 4)),
                               static_cast<std::uint32_t>(file.field(at + 20, 4)),
                               static_cast<std::uint32_t>(file.field(at + 16, 4))});
  }

  // Directory 1: the imports, 20 bytes a DLL (lookup table, time, chain, name, address table).
  if (directory_count > 1 && file.field(directories + 8, 4) != 0) {
    for (std::uint64_t at = file_offset(sections, file.field(directories + 8, 4));; at += 20) {
      const std::uint64_t lookup = file.field(at, 4);
      const std::uint64_t name = file.field(at + 12, 4);
      const std::uint64_t address = file.field(at + 16, 4);
      if (name == 0) break;
      read_thunks(file, sections, lookup != 0 ? lookup : address, result.pe32_plus,
                  file.c_string(file_offset(sections, name)), result.imports);
    }
  }
  // Directory 13: the delay-load imports, 32 bytes a DLL (attributes, name, module, address
  // table, name table, ...).
  if (directory_count > 13 && file.field(directories + 13 * 8, 4) != 0) {
    for (std::uint64_t at = file_offset(sections, file.field(directories + 13 * 8, 4));; at += 32) {
      const std::uint64_t name = file.field(at + 4, 4);
      const std::uint64_t names = file.field(at + 16, 4);
      if (name == 0) break;
      read_thunks(file, sections, names, result.pe32_plus,
                  file.c_string(file_offset(sections, name)), result.delayed_imports);
    }
  }
  return result;
}

}  // namespace hopgate::testing
