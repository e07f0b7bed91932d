#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/file_operations.h"
#include "host/io_failure.h"
#include "tests/support/memory_file_system.h"

namespace hopgate::testing {

// Whole-file operations on the files of a MemoryFileSystem, names matched exactly. Records
// each operation in `log` ("replace NAME", "append NAME", "write NAME", "durable NAME",
// "commit NAME", "remove NAME", "mark NAME", "keep NAME", "restore NAME", "pin NAME"; through a pin
// "replace pinned NAME", "append pinned NAME" and "flush pinned NAME") and fails on request. A mark
// is a file like any other; an existing one is kept. A pin's facts are the name's at the pin
// (Regular with a file there, else Missing; identity "mem:NAME").
class MemoryFileOperations : public FileOperations {
 public:
  explicit MemoryFileOperations(MemoryFileSystem& files) : files_(files) {}

  std::vector<std::string> log;

  // In the next replacement, writing fails with `failure` once `after_bytes` bytes are in.
  void fail_writing_after(std::size_t after_bytes, IoFailure failure) {
    write_failure_ = WriteFailure{after_bytes, failure};
  }

  // The next replace of `name` raises `failure`.
  void fail_replace(const std::string& name, IoFailure failure) {
    replace_failures_[name] = failure;
  }

  // The next commit of `name` puts the new content in place and then raises `failure`, as a
  // commit whose flush of the directory fails after the rename does.
  void fail_after_commit(const std::string& name, IoFailure failure) {
    after_commit_failures_[name] = failure;
  }

  // Reading or replacing `name` through its pin finds another file there from now on.
  void change_pinned(const std::string& name) { changed_pins_.insert(name); }

  // Looking again at `name` through its pin finds a `kind` there from now on.
  void find_on_look_again(const std::string& name, FileKind kind) {
    look_again_kinds_[name] = kind;
  }

  // Flushing the directory of `name` through its pin raises `failure` from now on.
  void fail_directory_flush(const std::string& name, IoFailure failure) {
    flush_failures_[name] = failure;
  }

  // Called at each flush of a pinned file's directory, before it raises a failure asked for.
  std::function<void()> on_directory_flush;

  std::unique_ptr<FileReplacement> replace(std::string_view dos_name) override;
  std::unique_ptr<PinnedFile> pin(std::string_view dos_name) override;
  std::unique_ptr<KeptFile> keep(std::string_view dos_name) override;
  void remove(std::string_view dos_name) override;
  void leave_mark(std::string_view dos_name, std::string_view bytes) override;

 private:
  struct WriteFailure {
    std::size_t after_bytes;
    IoFailure failure;
  };
  MemoryFileSystem& files_;
  std::optional<WriteFailure> write_failure_;
  std::map<std::string, IoFailure> replace_failures_;
  std::set<std::string> changed_pins_;
  std::map<std::string, IoFailure> after_commit_failures_;
  std::map<std::string, IoFailure> flush_failures_;
  std::map<std::string, FileKind> look_again_kinds_;
};

}  // namespace hopgate::testing
