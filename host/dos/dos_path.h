#pragma once

#include <string>
#include <string_view>

namespace hopgate {

// DOS names are this host's own: drive letters are its drives, \ and / both separate, and
// DOS matches names without regard to case and cuts each part to 8.3 itself.

// Raises BadFileName unless `dos_name` can be a file name: it is empty, or holds a control
// character, one of " * ? < > | + , ; = [ ] or a colon other than after a drive letter.
// Raises PathFileAccessError for a name that ends in a separator, a drive alone (C:), or
// whose last part is a device's (CON, PRN, AUX, NUL, CLOCK$, COM1 to COM9, LPT1 to LPT9,
// with any extension: more ports than DOS itself has, since a driver may add them). Gives the name
// with / turned into \.
std::string checked_dos_name(std::string_view dos_name);

// The full canonical name of `dos_name` (int 21h 60h: drive, path from the root, capitals,
// each part cut to 8.3), checked as checked_dos_name checks it. Raises IoError naming
// `dos_name` (PathNotFound for a missing drive, ...).
std::string full_dos_name(std::string_view dos_name);

// The directory part of a full name, with its closing \ ("C:\PCB\" of "C:\PCB\LOG.TXT").
std::string directory_of(const std::string& full_name);

// The last part of a name ("LOG.TXT" of "C:\PCB\LOG.TXT").
std::string last_part(const std::string& name);

}  // namespace hopgate
