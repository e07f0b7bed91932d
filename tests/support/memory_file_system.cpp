#include "tests/support/memory_file_system.h"

#include <algorithm>
#include <cstring>

namespace hopgate::testing {
namespace {

class MemorySource : public ByteSource {
 public:
  MemorySource(std::string content, std::vector<std::size_t>* sizes)
      : content_(std::move(content)), sizes_(sizes) {}
  std::size_t read(char* buffer, std::size_t size) override {
    sizes_->push_back(size);
    std::size_t count = std::min(size, content_.size() - pos_);
    std::memcpy(buffer, content_.data() + pos_, count);
    pos_ += count;
    return count;
  }

 private:
  std::string content_;
  std::vector<std::size_t>* sizes_;
  std::size_t pos_ = 0;
};

// Writes straight into the map, so a failure mid-file leaves the file short, as on a disk.
class MemorySink : public ByteSink {
 public:
  MemorySink(std::string* target, std::string name, std::optional<IoFailure> failure,
             std::size_t limit)
      : target_(target), name_(std::move(name)), failure_(failure), limit_(limit) {}
  void write(std::string_view bytes) override {
    if (failure_ && target_->size() + bytes.size() > limit_) {
      target_->append(bytes.substr(0, limit_ - std::min(limit_, target_->size())));
      throw IoError(*failure_, name_);
    }
    target_->append(bytes);
  }
  void close() override {}

 private:
  std::string* target_;
  std::string name_;
  std::optional<IoFailure> failure_;
  std::size_t limit_;
};

}  // namespace

void MemoryFileSystem::fail_write(const std::string& name, IoFailure failure,
                                  std::size_t after_bytes) {
  write_failures_[name] = {failure, after_bytes};
}

void MemoryFileSystem::check_open(const std::string& name) {
  auto it = open_failures_.find(name);
  if (it != open_failures_.end()) {
    IoFailure failure = it->second;
    open_failures_.erase(it);
    throw IoError(failure, name);
  }
}

std::unique_ptr<ByteSource> MemoryFileSystem::open_read(std::string_view dos_name) {
  std::string name(dos_name);
  log.push_back("read " + name);
  check_open(name);
  auto it = files.find(name);
  if (it == files.end()) throw IoError(IoFailure::FileNotFound, name);
  return std::make_unique<MemorySource>(it->second, &read_sizes);
}

std::unique_ptr<ByteSink> MemoryFileSystem::create(std::string_view dos_name) {
  std::string name(dos_name);
  log.push_back("create " + name);
  check_open(name);
  std::string& target = files[name];
  target.clear();
  auto failure = write_failures_.find(name);
  if (failure == write_failures_.end()) {
    return std::make_unique<MemorySink>(&target, name, std::nullopt, 0);
  }
  return std::make_unique<MemorySink>(&target, name, failure->second.failure,
                                      failure->second.after_bytes);
}

}  // namespace hopgate::testing
