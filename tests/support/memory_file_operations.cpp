#include "tests/support/memory_file_operations.h"

namespace hopgate::testing {
namespace {

// Builds the new content apart and puts it into the map on commit only.
class MemoryReplacement : public FileReplacement {
 public:
  MemoryReplacement(MemoryFileSystem& files, std::vector<std::string>& log, std::string name,
                    std::optional<std::size_t> limit, IoFailure failure)
      : files_(files), log_(log), name_(std::move(name)), limit_(limit), failure_(failure) {}

  void append_file(std::string_view dos_name) override {
    std::string source(dos_name);
    log_.push_back("append " + source);
    auto it = files_.files.find(source);
    if (it == files_.files.end()) throw IoError(IoFailure::FileNotFound, source);
    if (limit_ && content_.size() + it->second.size() > *limit_) {
      content_.append(it->second.substr(0, *limit_ - content_.size()));
      throw IoError(failure_, name_);
    }
    content_.append(it->second);
  }

  void write(std::string_view bytes) override {
    log_.push_back("write " + name_);
    if (limit_ && content_.size() + bytes.size() > *limit_) {
      content_.append(bytes.substr(0, *limit_ - content_.size()));
      throw IoError(failure_, name_);
    }
    content_.append(bytes);
  }

  void commit() override {
    log_.push_back("commit " + name_);
    files_.files[name_] = content_;
  }

 private:
  MemoryFileSystem& files_;
  std::vector<std::string>& log_;
  std::string name_;
  std::optional<std::size_t> limit_;
  IoFailure failure_;
  std::string content_;
};

}  // namespace

std::unique_ptr<FileReplacement> MemoryFileOperations::replace(std::string_view dos_name) {
  std::string name(dos_name);
  log.push_back("replace " + name);
  if (auto it = replace_failures_.find(name); it != replace_failures_.end()) {
    const IoFailure failure = it->second;
    replace_failures_.erase(it);
    throw IoError(failure, name);
  }
  std::optional<std::size_t> limit;
  IoFailure failure = IoFailure::DiskFull;
  if (write_failure_) {
    limit = write_failure_->after_bytes;
    failure = write_failure_->failure;
    write_failure_.reset();
  }
  return std::make_unique<MemoryReplacement>(files_, log, name, limit, failure);
}

void MemoryFileOperations::remove(std::string_view dos_name) {
  std::string name(dos_name);
  log.push_back("remove " + name);
  if (files_.files.erase(name) == 0) throw IoError(IoFailure::FileNotFound, name);
}

void MemoryFileOperations::leave_mark(std::string_view dos_name, std::string_view bytes) {
  std::string name(dos_name);
  log.push_back("mark " + name);
  files_.files.try_emplace(name, bytes);
}

}  // namespace hopgate::testing
