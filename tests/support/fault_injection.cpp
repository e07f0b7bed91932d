#include "tests/support/fault_injection.h"

#include <utility>

#include "host/posix/posix_error.h"

namespace hopgate::testing {
namespace {

class FaultySink : public ByteSink {
 public:
  FaultySink(std::unique_ptr<ByteSink> sink, FaultPoint& faults, std::string subject, bool serial)
      : sink_(std::move(sink)), faults_(faults), subject_(std::move(subject)), serial_(serial) {}

  void write(std::string_view bytes) override {
    faults_.pass({FaultKind::Write, serial_ ? "serial write" : "write", subject_}, serial_);
    sink_->write(bytes);
  }
  // A failed close still releases the file, as the real one does; what the file held before
  // the close stays in it.
  void close() override {
    faults_.pass({FaultKind::Close, serial_ ? "serial close" : "close", subject_}, serial_);
    sink_->close();
  }

 private:
  std::unique_ptr<ByteSink> sink_;
  FaultPoint& faults_;
  std::string subject_;
  bool serial_;
};

// A pin passed through a fault point; the replacements it starts are too.
class FaultyPinnedFile : public PinnedFile {
 public:
  FaultyPinnedFile(std::unique_ptr<PinnedFile> pinned, FaultPoint& faults, std::string subject)
      : pinned_(std::move(pinned)), faults_(faults), subject_(std::move(subject)) {}
  const FileFacts& facts() const override { return pinned_->facts(); }
  const FileFacts& look_again() override { return pinned_->look_again(); }
  const PinnedPlace* place() const override { return pinned_->place(); }
  std::unique_ptr<FileReplacement> replace() override;
  void flush_directory() override {
    faults_.pass({FaultKind::Write, "flush_directory", subject_, true}, false);
    pinned_->flush_directory();
  }
  PinnedFile& inner() { return *pinned_; }

 private:
  std::unique_ptr<PinnedFile> pinned_;
  FaultPoint& faults_;
  std::string subject_;
};

class FaultyReplacement : public FileReplacement {
 public:
  FaultyReplacement(std::unique_ptr<FileReplacement> replacement, FaultPoint& faults,
                    std::string subject)
      : replacement_(std::move(replacement)), faults_(faults), subject_(std::move(subject)) {}

  void append_file(std::string_view dos_name) override {
    faults_.pass({FaultKind::Write, "append_file", subject_, true}, false);
    replacement_->append_file(dos_name);
  }
  void append_pinned(PinnedFile& source) override {
    faults_.pass({FaultKind::Write, "append_pinned", subject_, true}, false);
    auto* faulty = dynamic_cast<FaultyPinnedFile*>(&source);
    replacement_->append_pinned(faulty != nullptr ? faulty->inner() : source);
  }
  void write(std::string_view bytes) override {
    faults_.pass({FaultKind::Write, "replacement write", subject_, true}, false);
    replacement_->write(bytes);
  }
  void make_durable() override { replacement_->make_durable(); }
  void commit() override {
    faults_.pass({FaultKind::Rename, "commit", subject_, true}, false);
    replacement_->commit();
  }

 private:
  std::unique_ptr<FileReplacement> replacement_;
  FaultPoint& faults_;
  std::string subject_;
};

// A kept file whose putting back passes the fault point as a rename.
class FaultyKeptFile : public KeptFile {
 public:
  FaultyKeptFile(std::unique_ptr<KeptFile> kept, FaultPoint& faults, std::string subject)
      : kept_(std::move(kept)), faults_(faults), subject_(std::move(subject)) {}
  void restore() override {
    faults_.pass({FaultKind::Rename, "restore", subject_, true}, false);
    kept_->restore();
  }

 private:
  std::unique_ptr<KeptFile> kept_;
  FaultPoint& faults_;
  std::string subject_;
};

std::unique_ptr<FileReplacement> FaultyPinnedFile::replace() {
  faults_.pass({FaultKind::Open, "replace", subject_, true}, false);
  return std::make_unique<FaultyReplacement>(pinned_->replace(), faults_, subject_);
}

}  // namespace

const char* fault_kind_name(FaultKind kind) {
  switch (kind) {
    case FaultKind::Open:
      return "open";
    case FaultKind::Write:
      return "write";
    case FaultKind::Rename:
      return "rename";
    case FaultKind::Close:
      return "close";
    case FaultKind::Remove:
      return "remove";
  }
  return "?";
}

void FaultPoint::arm(FaultKind kind, std::size_t nth, int errno_value, std::size_t times) {
  kind_ = kind;
  nth_ = nth;
  times_ = times;
  errno_ = errno_value;
}

std::size_t FaultPoint::count(FaultKind kind) const {
  return counts_[static_cast<std::size_t>(kind)];
}

void FaultPoint::pass(FaultOperation operation, bool serial_port) {
  operations_.push_back(operation);
  const std::size_t seen = ++counts_[static_cast<std::size_t>(operation.kind)];
  if (kind_ != operation.kind || seen < nth_ || seen >= nth_ + times_) return;
  if (!hit_) hit_ = operation;
  throw posix_error(errno_, serial_port ? ErrnoContext::SerialPort : ErrnoContext::File,
                    operation.subject);
}

std::unique_ptr<ByteSource> FaultyFiles::open_read(std::string_view dos_name) {
  faults_.pass({FaultKind::Open, "open_read", std::string(dos_name)}, false);
  return files_.open_read(dos_name);
}

std::unique_ptr<ByteSink> FaultyFiles::create(std::string_view dos_name) {
  faults_.pass({FaultKind::Open, "create", std::string(dos_name)}, false);
  return std::make_unique<FaultySink>(files_.create(dos_name), faults_, std::string(dos_name),
                                      false);
}

std::unique_ptr<FileReplacement> FaultyFiles::replace(std::string_view dos_name) {
  faults_.pass({FaultKind::Open, "replace", std::string(dos_name), true}, false);
  return std::make_unique<FaultyReplacement>(operations_.replace(dos_name), faults_,
                                             std::string(dos_name));
}

std::unique_ptr<PinnedFile> FaultyFiles::pin(std::string_view dos_name) {
  faults_.pass({FaultKind::Open, "pin", std::string(dos_name), true}, false);
  return std::make_unique<FaultyPinnedFile>(operations_.pin(dos_name), faults_,
                                            std::string(dos_name));
}

std::unique_ptr<KeptFile> FaultyFiles::keep(std::string_view dos_name) {
  faults_.pass({FaultKind::Open, "keep", std::string(dos_name), true}, false);
  std::unique_ptr<KeptFile> kept = operations_.keep(dos_name);
  if (!kept) return nullptr;
  return std::make_unique<FaultyKeptFile>(std::move(kept), faults_, std::string(dos_name));
}

void FaultyFiles::remove(std::string_view dos_name) {
  faults_.pass({FaultKind::Remove, "remove", std::string(dos_name), true}, false);
  operations_.remove(dos_name);
}

void FaultyFiles::leave_mark(std::string_view dos_name, std::string_view bytes) {
  faults_.pass({FaultKind::Open, "leave_mark", std::string(dos_name), true}, false);
  operations_.leave_mark(dos_name, bytes);
}

std::unique_ptr<ByteSink> FaultySerialPorts::open(const SerialLine& line) {
  faults_.pass({FaultKind::Open, "serial open", line.designation}, true);
  return std::make_unique<FaultySink>(ports_.open(line), faults_, line.designation, true);
}

}  // namespace hopgate::testing
