// What a name leads to on DOS, which has no links: a file, a directory, a device, or nothing.
#include "host/dos/dos_file.h"
#include "host/dos/dos_path.h"
#include "host/file_facts.h"
#include "host/io_failure.h"

namespace hopgate {
namespace {

class DosFileInspector : public FileInspector {
 public:
  FileFacts inspect(std::string_view dos_name) override {
    const std::string subject(dos_name);
    std::string name;
    try {
      name = checked_dos_name(dos_name);
    } catch (const IoError& e) {
      // A device name or a directory's form is a fact about the name, not a bad name.
      if (e.failure() != IoFailure::PathFileAccessError) throw;
      if (dos_name.back() == '\\' || dos_name.back() == '/' || dos_name.back() == ':') {
        return FileFacts{FileKind::Directory, {}};
      }
      return FileFacts{FileKind::Device, "device:" + last_part(subject)};
    }
    const std::string full = full_dos_name(name);
    const EntryStamp stamp = entry_stamp(full, subject);
    if (stamp.kind == FileKind::Missing) {
      // A missing directory on the way leaves nothing to say.
      if (!directory_present(directory_of(full), subject)) return FileFacts{};
      return FileFacts{FileKind::Missing, "name:" + full, last_part(full)};
    }
    return FileFacts{stamp.kind, "file:" + full, last_part(full)};
  }
};

}  // namespace

// No host map on DOS (host_takes_map): the drives are the system's own.
std::unique_ptr<FileInspector> make_host_file_inspector(const HostMap&) {
  return std::make_unique<DosFileInspector>();
}

}  // namespace hopgate
