// What the setup's names lead to on a Windows host, for the sysop's messages.
#include <windows.h>

#include "host/io_failure.h"
#include "host/host_names.h"
#include "host/windows/oem_name.h"
#include "host/windows/windows_path.h"
#include "host/windows/windows_serial_port.h"

namespace hopgate {
namespace {

class WindowsHostNames : public HostNames {
 public:
  std::optional<std::string> file_path(std::string_view dos_name) override {
    try {
      check_dos_name(dos_name);
    } catch (const IoError& e) {
      if (e.failure() == IoFailure::BadFileName) return std::nullopt;
    }
    const std::wstring path = wide_from_oem(dos_name);
    const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return std::nullopt;
    std::wstring full(size, L'\0');
    full.resize(::GetFullPathNameW(path.c_str(), size, full.data(), nullptr));
    // The spelling on the disk for what exists: the long name of the existing part.
    std::wstring spelt(full.size() + MAX_PATH, L'\0');
    const DWORD got =
        ::GetLongPathNameW(full.c_str(), spelt.data(), static_cast<DWORD>(spelt.size()));
    if (got > 0 && got < spelt.size()) {
      spelt.resize(got);
      return oem_from_wide(spelt);
    }
    return oem_from_wide(full);
  }

  std::optional<std::string> device_path(std::string_view designation) override {
    return serial_device_path(designation);
  }
};

}  // namespace

std::unique_ptr<HostNames> make_host_names() { return std::make_unique<WindowsHostNames>(); }

}  // namespace hopgate
