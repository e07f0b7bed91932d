#include "host/windows/windows_file_system.h"

#include <windows.h>

#include <string>

#include "host/windows/handle_io.h"
#include "host/windows/windows_error.h"
#include "host/windows/windows_file_open.h"

namespace hopgate {
namespace {

class WindowsFileSource : public ByteSource {
 public:
  WindowsFileSource(HANDLE handle, std::string name) : handle_(handle), name_(std::move(name)) {}

  std::size_t read(char* buffer, std::size_t size) override {
    return read_some(handle_.get(), buffer, size, Win32Context::File, name_);
  }

 private:
  OwnedHandle handle_;
  std::string name_;
};

class WindowsFileSink : public ByteSink {
 public:
  WindowsFileSink(HANDLE handle, std::string name) : handle_(handle), name_(std::move(name)) {}
  ~WindowsFileSink() override {
    // Reached without close only when the program is leaving after a failure: what was
    // written so far still goes to the file.
    if (handle_.valid()) {
      try {
        flush();
      } catch (const IoError&) {  // NOLINT(bugprone-empty-catch): nothing left to report to
      }
    }
  }
  WindowsFileSink(const WindowsFileSink&) = delete;
  WindowsFileSink& operator=(const WindowsFileSink&) = delete;

  void write(std::string_view bytes) override {
    if (pending_.size() + bytes.size() > kBufferSize) flush();
    if (bytes.size() >= kBufferSize) {
      write_all(handle_.get(), bytes, Win32Context::File, name_);
    } else {
      pending_.append(bytes);
    }
  }

  void close() override {
    OwnedHandle handle(handle_.release());
    write_all(handle.get(), pending_, Win32Context::File, name_);
    if (!::CloseHandle(handle.release())) throw last_windows_error(Win32Context::File, name_);
  }

 private:
  static constexpr std::size_t kBufferSize = std::size_t{64} * 1024;

  void flush() {
    std::string out;
    out.swap(pending_);
    write_all(handle_.get(), out, Win32Context::File, name_);
  }

  OwnedHandle handle_;
  std::string name_;
  std::string pending_;
};

}  // namespace

std::unique_ptr<ByteSource> WindowsFileSystem::open_read(std::string_view dos_name) {
  HANDLE handle = open_disk_file(dos_name, FileOpen::Read);
  return std::make_unique<WindowsFileSource>(handle, std::string(dos_name));
}

std::unique_ptr<ByteSink> WindowsFileSystem::create(std::string_view dos_name) {
  HANDLE handle = open_disk_file(dos_name, FileOpen::CreateOrEmpty);
  return std::make_unique<WindowsFileSink>(handle, std::string(dos_name));
}

}  // namespace hopgate
