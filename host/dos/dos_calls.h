#pragma once

// The DOS and BIOS calls of this host, one small function each, with the interrupt and
// function it makes. The calls that can fail give DOS's error code (0 when they succeeded);
// dos_error.h turns a code into a failure. Nothing here raises.

#include <cstdint>
#include <string>

namespace hopgate::dos {

// DOS's error codes that the host code tells apart (the rest only dos_error.cpp knows).
inline constexpr unsigned kInvalidFunction = 0x01;
inline constexpr unsigned kFileNotFound = 0x02;
inline constexpr unsigned kPathNotFound = 0x03;
inline constexpr unsigned kAccessDenied = 0x05;
inline constexpr unsigned kNoMoreFiles = 0x12;  // a search that matched nothing
inline constexpr unsigned kSharingViolation = 0x20;
inline constexpr unsigned kLockViolation = 0x21;
inline constexpr unsigned kFileExists = 0x50;

// The access and sharing bits of the open call (int 21h 3Dh).
inline constexpr unsigned kOpenRead = 0x00;
inline constexpr unsigned kOpenWrite = 0x01;
inline constexpr unsigned kOpenReadWrite = 0x02;
inline constexpr unsigned kDenyNone = 0x40;

// The bit of the device information word (int 21h 44h 00h) set for a character device.
inline constexpr unsigned kCharacterDevice = 0x80;

// The attribute bits of a directory entry (int 21h 43h).
inline constexpr unsigned kAttributeReadOnly = 0x01;
inline constexpr unsigned kAttributeVolume = 0x08;
inline constexpr unsigned kAttributeDirectory = 0x10;

// int 21h 3Dh: opens an existing file or device with `mode` (access and sharing bits).
unsigned open_file(const std::string& name, unsigned mode, int& handle);
// int 21h 5Bh: creates a new file; refused (kFileExists) when the name is taken.
unsigned create_new_file(const std::string& name, int& handle);
// int 21h 3Ch: creates a file, or empties the existing one.
unsigned create_or_empty_file(const std::string& name, int& handle);
// int 21h 3Fh: reads up to `size` bytes.
unsigned read_file(int handle, void* buffer, unsigned size, unsigned& got);
// int 21h 40h: writes up to `size` bytes; `wrote` short of `size` means a full disk.
unsigned write_file(int handle, const void* buffer, unsigned size, unsigned& wrote);
// int 21h 68h: has DOS write the file's buffers and its directory entry to the disk.
unsigned commit_file(int handle);
// int 21h 3Eh: closes the handle.
unsigned close_file(int handle);
// int 21h 44h 00h: the device information word of a handle; kCharacterDevice for a device.
unsigned device_information(int handle, unsigned& information);
// int 21h 46h: makes handle `to` another handle of what `from` is open on, closing what `to`
// was open on first.
unsigned force_duplicate(int from, int to);
// int 21h 41h: deletes a file.
unsigned delete_file(const std::string& name);
// int 21h 56h: renames a file, also into another directory of the same drive; refused when
// the new name is taken (DOS never replaces a file by a rename).
unsigned rename_file(const std::string& from, const std::string& to);
// int 21h 43h 00h: the attributes of a file or directory.
unsigned file_attributes(const std::string& name, unsigned& attributes);
// What a directory search finds of an entry.
struct FoundEntry {
  unsigned attributes = 0;
  unsigned time = 0;  // DOS's packed time and date of the last write
  unsigned date = 0;
  unsigned long size = 0;
};
// int 21h 4Eh: the first entry that `name` (no wildcards here) matches, of any kind but a
// volume label.
unsigned find_first(const std::string& name, FoundEntry& entry);
// int 21h 60h: the full, canonical name of `name` (drive, path from the root, capitals), as
// DOS resolves it: for SUBST and JOIN drives and network names too.
unsigned true_name(const std::string& name, std::string& full);
// int 21h 5Ch 00h: locks `length` bytes from `offset` for this program; never waits.
unsigned lock_region(int handle, std::uint32_t offset, std::uint32_t length);
// int 21h 5Ch 01h: unlocks a region locked before.
unsigned unlock_region(int handle, std::uint32_t offset, std::uint32_t length);

// int 2Fh 1000h: whether SHARE is loaded, which DOS's file locks need on a local drive.
bool share_loaded();
// int 21h 44h 09h: whether drive `letter` is a network drive (bit 12 of the device word),
// where the network's redirector keeps the locks; false for a local or a missing drive.
bool drive_is_remote(char letter);

struct Date {
  int year, month, day;
};
struct Time {
  int hour, minute, second;
};
// int 21h 2Ah: the DOS date.
Date get_date();
// int 21h 2Ch: the DOS time.
Time get_time();

// int 2Fh 1680h: gives the rest of this time slice to the other programs of a multitasker
// (DESQview, Windows, OS/2, the DPMI host); returns at once on plain DOS.
void give_time_slice();
// The BIOS tick count at 0040:006Ch: 18.2 ticks a second, back to 0 at midnight.
std::uint32_t bios_ticks();
// The I/O base of serial port COM`number` (1 to 4) in the BIOS's list at 0040:0000h; 0 when
// the BIOS lists none.
unsigned bios_com_base(int number);

// int 10h 03h: the cursor's row and column on video page 0.
void get_cursor(int& row, int& column);
// int 10h 02h: puts the cursor at `row`, `column` of video page 0.
void set_cursor(int row, int column);
// int 10h 08h: the attribute of the character at the cursor.
unsigned char attribute_at_cursor();
// int 10h 09h: writes `c` with `attribute` at the cursor, which stays where it is.
void write_character(char c, unsigned char attribute);
// int 10h 0Eh: writes `c` as a teletype does: at the cursor, then on, taking CR, LF, BS and
// BEL as such and scrolling at the bottom; the attribute found there stays.
void teletype(char c);
// int 10h 06h: blanks the whole screen in `attribute` (scrolls it all up).
void blank_screen(unsigned char attribute);

// int 21h 0Ah: a line typed at the console with DOS's editing keys, up to `longest` bytes
// (at most 254). DOS echoes the line; the Enter leaves the cursor at its start.
std::string buffered_input(unsigned longest);
// int 21h 33h 01h: sets whether DOS looks for Ctrl+Break at every DOS call or only at
// console calls; gives the setting it had.
bool set_break_checking(bool every_call);

}  // namespace hopgate::dos
