#include "host/dos/dos_calls.h"

#include <dos.h>
#include <dpmi.h>
#include <go32.h>
#include <sys/farptr.h>
#include <sys/movedata.h>

#include <cstring>

namespace hopgate::dos {
namespace {

// The real-mode segment and offset of DJGPP's transfer buffer, where a call's names go.
unsigned short transfer_segment() { return static_cast<unsigned short>(__tb >> 4); }
unsigned short transfer_offset() { return static_cast<unsigned short>(__tb & 0x0f); }

// Copies `name` and its closing NUL into the transfer buffer at `at` bytes in.
void put_name(const std::string& name, unsigned at) {
  dosmemput(name.c_str(), name.size() + 1, __tb + at);
}

// The DOS error of a call just made: carry set means AX holds the code.
unsigned error_of(const __dpmi_regs& r) { return (r.x.flags & 1) != 0 ? r.x.ax : 0; }

// int 21h 5Ch with AX = `function` (5C00h lock, 5C01h unlock): the region of `length` bytes
// from `offset`, each split into its high word (CX, SI) and low word (DX, DI).
unsigned region_call(unsigned short function, int handle, std::uint32_t offset,
                     std::uint32_t length) {
  __dpmi_regs r{};
  r.x.ax = function;
  r.x.bx = static_cast<unsigned short>(handle);
  r.x.cx = static_cast<unsigned short>(offset >> 16);
  r.x.dx = static_cast<unsigned short>(offset);
  r.x.si = static_cast<unsigned short>(length >> 16);
  r.x.di = static_cast<unsigned short>(length);
  __dpmi_int(0x21, &r);
  return error_of(r);
}

// Names longer than this do not fit a DOS path (64 for the directory, 8.3 and the drive).
constexpr std::size_t kLongestName = 127;

}  // namespace

unsigned open_file(const std::string& name, unsigned mode, int& handle) {
  return _dos_open(name.c_str(), mode, &handle);
}

unsigned create_new_file(const std::string& name, int& handle) {
  return _dos_creatnew(name.c_str(), 0, &handle);
}

unsigned create_or_empty_file(const std::string& name, int& handle) {
  return _dos_creat(name.c_str(), 0, &handle);
}

unsigned read_file(int handle, void* buffer, unsigned size, unsigned& got) {
  return _dos_read(handle, buffer, size, &got);
}

unsigned write_file(int handle, const void* buffer, unsigned size, unsigned& wrote) {
  return _dos_write(handle, buffer, size, &wrote);
}

unsigned commit_file(int handle) { return _dos_commit(handle); }

unsigned close_file(int handle) { return _dos_close(handle); }

unsigned device_information(int handle, unsigned& information) {
  __dpmi_regs r{};
  r.x.ax = 0x4400;
  r.x.bx = static_cast<unsigned short>(handle);
  __dpmi_int(0x21, &r);
  information = r.x.dx;
  return error_of(r);
}

unsigned force_duplicate(int from, int to) {
  __dpmi_regs r{};
  r.h.ah = 0x46;
  r.x.bx = static_cast<unsigned short>(from);
  r.x.cx = static_cast<unsigned short>(to);
  __dpmi_int(0x21, &r);
  return error_of(r);
}

unsigned delete_file(const std::string& name) {
  if (name.size() > kLongestName) return kPathNotFound;
  put_name(name, 0);
  __dpmi_regs r{};
  r.h.ah = 0x41;
  r.x.ds = transfer_segment();
  r.x.dx = transfer_offset();
  __dpmi_int(0x21, &r);
  return error_of(r);
}

unsigned rename_file(const std::string& from, const std::string& to) {
  if (from.size() > kLongestName || to.size() > kLongestName) return kPathNotFound;
  put_name(from, 0);
  put_name(to, kLongestName + 1);
  __dpmi_regs r{};
  r.h.ah = 0x56;
  r.x.ds = transfer_segment();
  r.x.dx = transfer_offset();
  r.x.es = transfer_segment();
  r.x.di = static_cast<unsigned short>(transfer_offset() + kLongestName + 1);
  __dpmi_int(0x21, &r);
  return error_of(r);
}

unsigned file_attributes(const std::string& name, unsigned& attributes) {
  if (name.size() > kLongestName) return kPathNotFound;
  put_name(name, 0);
  __dpmi_regs r{};
  r.x.ax = 0x4300;
  r.x.ds = transfer_segment();
  r.x.dx = transfer_offset();
  __dpmi_int(0x21, &r);
  attributes = r.x.cx;
  return error_of(r);
}

unsigned find_first(const std::string& name, FoundEntry& entry) {
  _find_t found{};
  const unsigned error = _dos_findfirst(
      name.c_str(), _A_NORMAL | _A_RDONLY | _A_HIDDEN | _A_SYSTEM | _A_ARCH | _A_SUBDIR, &found);
  if (error != 0) return error;
  entry = FoundEntry{found.attrib, found.wr_time, found.wr_date, found.size};
  return 0;
}

unsigned true_name(const std::string& name, std::string& full) {
  if (name.size() > kLongestName) return kPathNotFound;
  put_name(name, 0);
  __dpmi_regs r{};
  r.h.ah = 0x60;
  r.x.ds = transfer_segment();
  r.x.si = transfer_offset();
  r.x.es = transfer_segment();
  r.x.di = static_cast<unsigned short>(transfer_offset() + kLongestName + 1);
  __dpmi_int(0x21, &r);
  if (const unsigned error = error_of(r); error != 0) return error;
  char buffer[129] = {};  // the call writes at most 128 bytes
  dosmemget(__tb + kLongestName + 1, 128, buffer);
  full.assign(buffer, ::strnlen(buffer, 128));
  return 0;
}

unsigned lock_region(int handle, std::uint32_t offset, std::uint32_t length) {
  return region_call(0x5c00, handle, offset, length);
}

unsigned unlock_region(int handle, std::uint32_t offset, std::uint32_t length) {
  return region_call(0x5c01, handle, offset, length);
}

bool share_loaded() {
  __dpmi_regs r{};
  r.x.ax = 0x1000;
  __dpmi_int(0x2f, &r);
  return r.h.al == 0xff;
}

bool drive_is_remote(char letter) {
  __dpmi_regs r{};
  r.x.ax = 0x4409;
  r.h.bl = static_cast<unsigned char>((letter | 0x20) - 'a' + 1);
  __dpmi_int(0x21, &r);
  return error_of(r) == 0 && (r.x.dx & 0x1000) != 0;
}

Date get_date() {
  __dpmi_regs r{};
  r.h.ah = 0x2a;
  __dpmi_int(0x21, &r);
  return Date{r.x.cx, r.h.dh, r.h.dl};
}

Time get_time() {
  __dpmi_regs r{};
  r.h.ah = 0x2c;
  __dpmi_int(0x21, &r);
  return Time{r.h.ch, r.h.cl, r.h.dh};
}

void give_time_slice() { __dpmi_yield(); }

std::uint32_t bios_ticks() { return _farpeekl(_dos_ds, 0x46c); }

unsigned bios_com_base(int number) {
  if (number < 1 || number > 4) return 0;
  return _farpeekw(_dos_ds, 0x400 + 2 * static_cast<unsigned>(number - 1));
}

void get_cursor(int& row, int& column) {
  __dpmi_regs r{};
  r.h.ah = 0x03;
  r.h.bh = 0;
  __dpmi_int(0x10, &r);
  row = r.h.dh;
  column = r.h.dl;
}

void set_cursor(int row, int column) {
  __dpmi_regs r{};
  r.h.ah = 0x02;
  r.h.bh = 0;
  r.h.dh = static_cast<unsigned char>(row);
  r.h.dl = static_cast<unsigned char>(column);
  __dpmi_int(0x10, &r);
}

unsigned char attribute_at_cursor() {
  __dpmi_regs r{};
  r.h.ah = 0x08;
  r.h.bh = 0;
  __dpmi_int(0x10, &r);
  return r.h.ah;
}

void write_character(char c, unsigned char attribute) {
  __dpmi_regs r{};
  r.h.ah = 0x09;
  r.h.al = static_cast<unsigned char>(c);
  r.h.bh = 0;
  r.h.bl = attribute;
  r.x.cx = 1;
  __dpmi_int(0x10, &r);
}

void teletype(char c) {
  __dpmi_regs r{};
  r.h.ah = 0x0e;
  r.h.al = static_cast<unsigned char>(c);
  r.h.bh = 0;
  __dpmi_int(0x10, &r);
}

void blank_screen(unsigned char attribute) {
  // The screen's size as the BIOS keeps it: columns at 0040:004Ah, rows less one at
  // 0040:0084h (0 on the oldest BIOSes, which have 25).
  const unsigned columns = _farpeekw(_dos_ds, 0x44a);
  unsigned last_row = _farpeekb(_dos_ds, 0x484);
  if (last_row == 0) last_row = 24;
  __dpmi_regs r{};
  r.x.ax = 0x0600;
  r.h.bh = attribute;
  r.x.cx = 0;
  r.h.dh = static_cast<unsigned char>(last_row);
  r.h.dl = static_cast<unsigned char>(columns - 1);
  __dpmi_int(0x10, &r);
}

std::string buffered_input(unsigned longest) {
  if (longest > 254) longest = 254;
  // The buffer: its size (with the CR), the count DOS fills in, then the bytes.
  const unsigned char head[2] = {static_cast<unsigned char>(longest + 1), 0};
  dosmemput(head, 2, __tb);
  __dpmi_regs r{};
  r.h.ah = 0x0a;
  r.x.ds = transfer_segment();
  r.x.dx = transfer_offset();
  __dpmi_int(0x21, &r);
  unsigned char buffer[258] = {};
  dosmemget(__tb, longest + 3, buffer);
  return std::string(reinterpret_cast<const char*>(buffer + 2), buffer[1]);
}

bool set_break_checking(bool every_call) {
  __dpmi_regs r{};
  r.x.ax = 0x3300;
  __dpmi_int(0x21, &r);
  const bool before = r.h.dl != 0;
  r.x.ax = 0x3301;
  r.h.dl = every_call ? 1 : 0;
  __dpmi_int(0x21, &r);
  return before;
}

}  // namespace hopgate::dos
