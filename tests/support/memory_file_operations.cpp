#include "tests/support/memory_file_operations.h"

namespace hopgate::testing {
namespace {

// Builds the new content apart and puts it into the map on commit only.
class MemoryReplacement : public FileReplacement {
 public:
  MemoryReplacement(MemoryFileSystem& files, std::vector<std::string>& log, std::string name,
                    std::optional<std::size_t> limit, IoFailure failure,
                    const std::set<std::string>* changed_pins = nullptr,
                    std::optional<IoFailure> after_commit = std::nullopt)
      : files_(files),
        log_(log),
        name_(std::move(name)),
        limit_(limit),
        failure_(failure),
        changed_pins_(changed_pins),
        after_commit_(after_commit) {}

  void append_file(std::string_view dos_name) override {
    log_.push_back("append " + std::string(dos_name));
    append(std::string(dos_name));
  }

  void append_pinned(PinnedFile& source) override;

  void make_durable() override { log_.push_back("durable " + name_); }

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
    if (changed_pins_ != nullptr && changed_pins_->count(name_) != 0) {
      throw PinnedFileChanged(name_);
    }
    files_.files[name_] = content_;
    if (after_commit_) throw IoError(*after_commit_, name_);
  }

  void append(const std::string& source) {
    auto it = files_.files.find(source);
    if (it == files_.files.end()) throw IoError(IoFailure::FileNotFound, source);
    if (limit_ && content_.size() + it->second.size() > *limit_) {
      content_.append(it->second.substr(0, *limit_ - content_.size()));
      throw IoError(failure_, name_);
    }
    content_.append(it->second);
  }

 private:
  MemoryFileSystem& files_;
  std::vector<std::string>& log_;
  std::string name_;
  std::optional<std::size_t> limit_;
  IoFailure failure_;
  const std::set<std::string>* changed_pins_;
  std::optional<IoFailure> after_commit_;
  std::string content_;
};

class MemoryPinnedFile : public PinnedFile {
 public:
  MemoryPinnedFile(MemoryFileSystem& files, std::vector<std::string>& log, std::string name,
                   const std::set<std::string>& changed_pins,
                   const std::map<std::string, IoFailure>& flush_failures,
                   const std::map<std::string, FileKind>& look_again_kinds,
                   const std::function<void()>& on_flush)
      : files_(files),
        log_(log),
        name_(std::move(name)),
        changed_pins_(changed_pins),
        flush_failures_(flush_failures),
        look_again_kinds_(look_again_kinds),
        on_flush_(on_flush) {
    facts_ = {files_.files.count(name_) != 0 ? FileKind::Regular : FileKind::Missing,
              "mem:" + name_};
  }
  const FileFacts& facts() const override { return facts_; }
  const FileFacts& look_again() override {
    if (auto it = look_again_kinds_.find(name_); it != look_again_kinds_.end()) {
      facts_.kind = it->second;
    }
    return facts_;
  }
  const PinnedPlace* place() const override { return nullptr; }
  std::unique_ptr<FileReplacement> replace() override {
    log_.push_back("replace pinned " + name_);
    return std::make_unique<MemoryReplacement>(files_, log_, name_, std::nullopt,
                                               IoFailure::DiskFull, &changed_pins_);
  }
  void flush_directory() override {
    log_.push_back("flush pinned " + name_);
    if (on_flush_) on_flush_();
    if (auto it = flush_failures_.find(name_); it != flush_failures_.end()) {
      throw IoError(it->second, name_);
    }
  }
  const std::string& name() const { return name_; }
  bool changed() const { return changed_pins_.count(name_) != 0; }

 private:
  MemoryFileSystem& files_;
  std::vector<std::string>& log_;
  std::string name_;
  const std::set<std::string>& changed_pins_;
  const std::map<std::string, IoFailure>& flush_failures_;
  const std::map<std::string, FileKind>& look_again_kinds_;
  const std::function<void()>& on_flush_;
  FileFacts facts_;
};

void MemoryReplacement::append_pinned(PinnedFile& source) {
  const auto& pinned = dynamic_cast<const MemoryPinnedFile&>(source);
  log_.push_back("append pinned " + pinned.name());
  if (pinned.changed()) throw PinnedFileChanged(pinned.name());
  append(pinned.name());
}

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
  std::optional<IoFailure> after_commit;
  if (auto it = after_commit_failures_.find(name); it != after_commit_failures_.end()) {
    after_commit = it->second;
    after_commit_failures_.erase(it);
  }
  return std::make_unique<MemoryReplacement>(files_, log, name, limit, failure, nullptr,
                                             after_commit);
}

std::unique_ptr<PinnedFile> MemoryFileOperations::pin(std::string_view dos_name) {
  std::string name(dos_name);
  log.push_back("pin " + name);
  return std::make_unique<MemoryPinnedFile>(files_, log, name, changed_pins_, flush_failures_,
                                            look_again_kinds_, on_directory_flush);
}

namespace {

// The content as it was when kept, put back on restore.
class MemoryKeptFile : public KeptFile {
 public:
  MemoryKeptFile(MemoryFileSystem& files, std::vector<std::string>& log, std::string name,
                 std::string content)
      : files_(files), log_(log), name_(std::move(name)), content_(std::move(content)) {}
  void restore() override {
    log_.push_back("restore " + name_);
    files_.files[name_] = content_;
  }

 private:
  MemoryFileSystem& files_;
  std::vector<std::string>& log_;
  std::string name_;
  std::string content_;
};

}  // namespace

std::unique_ptr<KeptFile> MemoryFileOperations::keep(std::string_view dos_name) {
  std::string name(dos_name);
  log.push_back("keep " + name);
  auto it = files_.files.find(name);
  if (it == files_.files.end()) return nullptr;
  return std::make_unique<MemoryKeptFile>(files_, log, name, it->second);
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
