#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/file_facts.h"
#include "host/file_lock.h"
#include "host/file_operations.h"
#include "host/io_failure.h"
#include "tests/support/memory_file_system.h"

namespace hopgate::testing {

// Names of a MemoryFileSystem looked at: a file held there is Regular, any other name
// Missing, unless `kinds` says otherwise; the identity is the name, matched exactly.
class MemoryFileInspector : public FileInspector {
 public:
  explicit MemoryFileInspector(MemoryFileSystem& files) : files_(files) {}
  std::map<std::string, FileKind> kinds;

  FileFacts inspect(std::string_view dos_name) override {
    const std::string name(dos_name);
    if (auto kind = kinds.find(name); kind != kinds.end()) return {kind->second, "mem:" + name};
    return {files_.files.count(name) != 0 ? FileKind::Regular : FileKind::Missing, "mem:" + name};
  }

 private:
  MemoryFileSystem& files_;
};

// Locks that are granted at once, never (as when another holder keeps them), or fail, on
// request. Records "lock NAME LOCKFILE WAITms" and "unlock" in `log`; `held` tells whether
// a lock is held now.
class RecordingFileLocks : public FileLocks {
 public:
  enum class Answer { Grant, Busy, Fail };
  Answer answer = Answer::Grant;
  IoFailure failure = IoFailure::PermissionDenied;
  std::vector<std::string> log;
  bool held = false;

  std::unique_ptr<HeldLock> lock_beside(std::string_view dos_name, std::string_view lock_name,
                                        std::chrono::milliseconds wait) override {
    log.push_back("lock " + std::string(dos_name) + " " + std::string(lock_name) + " " +
                  std::to_string(wait.count()) + "ms");
    if (answer == Answer::Fail) throw IoError(failure, std::string(lock_name));
    if (answer == Answer::Busy) return nullptr;
    held = true;
    return std::make_unique<Held>(*this);
  }
  // Recorded as "lock NAME LOCKFILE WAITms" too: the name is the pinned file's.
  std::unique_ptr<HeldLock> lock_in(std::string_view dos_name, const PinnedFile& /*pinned*/,
                                    std::string_view lock_name,
                                    std::chrono::milliseconds wait) override {
    return lock_beside(dos_name, lock_name, wait);
  }

 private:
  class Held : public HeldLock {
   public:
    explicit Held(RecordingFileLocks& locks) : locks_(locks) {}
    ~Held() override {
      locks_.held = false;
      locks_.log.emplace_back("unlock");
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

   private:
    RecordingFileLocks& locks_;
  };
};

}  // namespace hopgate::testing
