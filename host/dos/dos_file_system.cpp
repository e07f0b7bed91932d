#include "host/dos/dos_file_system.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "host/dos/dos_calls.h"
#include "host/dos/dos_error.h"
#include "host/dos/dos_file.h"
#include "host/dos/dos_path.h"
#include "host/dos/dos_pinned_place.h"

namespace hopgate {
namespace {

constexpr std::size_t kBufferSize = std::size_t{16} * 1024;

// The working name of `full` for `mark`: the mark after the base name (NAME$.EXT), which no
// other file's working name can be; for a base name of eight letters, which has no room, the
// mark before the extension's first two (NAMELONG.$EX), which a file of the same base name
// and an extension of the same first two letters shares.
std::string working_name(const std::string& full, char mark) {
  const std::size_t part = full.find_last_of("\\:") + 1;
  const std::size_t dot = std::min(full.find('.', part), full.size());
  if (dot - part < 8) return full.substr(0, dot) + mark + full.substr(dot);
  if (dot == full.size()) return full + "." + mark;
  return full.substr(0, dot + 1) + mark + full.substr(dot + 1, 2);
}

// Whether a pin of an entry of `kind` can be read and replaced: a file, or nothing yet.
bool usable(FileKind kind) { return kind == FileKind::Regular || kind == FileKind::Missing; }

bool exists(const std::string& full, const std::string& subject) {
  return entry_stamp(full, subject).kind != FileKind::Missing;
}

void delete_or_raise(const std::string& full, const std::string& subject) {
  if (const unsigned error = dos::delete_file(full); error != 0) throw dos_error(error, subject);
}

void copy_file(int from, int to, const std::string& source, const std::string& target) {
  std::vector<char> buffer(kBufferSize);
  for (;;) {
    const std::size_t count = read_some(from, buffer.data(), buffer.size(), source);
    if (count == 0) return;
    write_all(to, std::string_view(buffer.data(), count), target);
  }
}

class DosFileSource : public ByteSource {
 public:
  DosFileSource(DosHandle handle, std::string name)
      : handle_(std::move(handle)), name_(std::move(name)) {}
  std::size_t read(char* buffer, std::size_t size) override {
    return read_some(handle_.get(), buffer, size, name_);
  }

 private:
  DosHandle handle_;
  std::string name_;
};

// Output held back and written in large pieces: DOS calls go through the real-mode
// transfer buffer, and each one costs a switch out of protected mode.
class BufferedOutput {
 public:
  BufferedOutput(DosHandle handle, std::string name)
      : handle_(std::move(handle)), name_(std::move(name)) {}
  void write(std::string_view bytes) {
    if (pending_.size() + bytes.size() > kBufferSize) flush();
    if (bytes.size() >= kBufferSize) {
      write_all(handle_.get(), bytes, name_);
    } else {
      pending_.append(bytes);
    }
  }
  void flush() {
    std::string out;
    out.swap(pending_);
    write_all(handle_.get(), out, name_);
  }
  int handle() const { return handle_.get(); }
  bool open() const { return handle_.valid(); }
  // Writes what is pending, commits it when asked, and closes; closes on a failure too.
  void close(bool commit) {
    DosHandle handle(handle_.release());
    write_all(handle.get(), pending_, name_);
    pending_.clear();
    if (commit) {
      if (const unsigned error = dos::commit_file(handle.get()); error != 0) {
        throw dos_error(error, name_);
      }
    }
    handle.close(name_);
  }

 private:
  DosHandle handle_;
  std::string name_;
  std::string pending_;
};

class DosFileSink : public ByteSink {
 public:
  DosFileSink(DosHandle handle, std::string name) : out_(std::move(handle), std::move(name)) {}
  ~DosFileSink() override {
    // Reached without close only when the program is leaving after a failure: what was
    // written so far still goes to the file.
    if (out_.open()) {
      try {
        out_.flush();
      } catch (const IoError&) {  // NOLINT(bugprone-empty-catch): nothing left to report to
      }
    }
  }
  DosFileSink(const DosFileSink&) = delete;
  DosFileSink& operator=(const DosFileSink&) = delete;
  void write(std::string_view bytes) override { out_.write(bytes); }
  void close() override { out_.close(false); }

 private:
  BufferedOutput out_;
};

class DosPinnedFile;

class DosReplacement : public FileReplacement {
 public:
  // `pinned` is the entry's stamp when pinned, for a replacement started by a pin. The new
  // content is written under `new_name`, by default the name's own working name.
  DosReplacement(std::string full, std::string subject, std::optional<EntryStamp> pinned,
                 ReplacementSteps& steps, std::string new_name = {})
      : full_(std::move(full)),
        subject_(std::move(subject)),
        new_name_(new_name.empty() ? new_content_name(full_) : std::move(new_name)),
        old_name_(old_file_name(full_)),
        pinned_(pinned),
        steps_(steps),
        out_(create_new_content(), subject_) {}
  ~DosReplacement() override {
    if (!committed_) drop();
  }
  DosReplacement(const DosReplacement&) = delete;
  DosReplacement& operator=(const DosReplacement&) = delete;

  void append_file(std::string_view dos_name) override {
    const std::string source(dos_name);
    const std::string full = full_dos_name(dos_name);
    mend_leftovers(full, source);
    append_from(open_disk_file(full, dos::kOpenRead | dos::kDenyNone, source), source);
  }

  // Appends everything `in` gives, `source` naming it in failures.
  void append_from(DosHandle in, const std::string& source) {
    out_.flush();
    copy_file(in.get(), out_.handle(), source, subject_);
  }

  void append_pinned(PinnedFile& source) override;

  void write(std::string_view bytes) override { out_.write(bytes); }

  void commit() override {
    committed_ = true;
    try {
      out_.close(true);
    } catch (const IoError&) {
      dos::delete_file(new_name_);
      throw;
    }
    steps_.reached(ReplacementStep::Written, full_);
    const EntryStamp now = entry_stamp(full_, subject_);
    if (pinned_ && !(now == *pinned_)) give_up(PinnedFileChanged(subject_));
    if (now.kind == FileKind::Directory) give_up(IoError(IoFailure::PathFileAccessError, subject_));
    // A read-only file is kept as it is, as DOS keeps it from being written or deleted.
    if (now.read_only) give_up(IoError(IoFailure::PermissionDenied, subject_));
    const bool had_old = now.kind != FileKind::Missing;
    if (had_old) {
      if (const unsigned error = dos::rename_file(full_, old_name_); error != 0) {
        give_up(dos_error(error, subject_));
      }
      steps_.reached(ReplacementStep::OldAside, full_);
    }
    if (const unsigned error = dos::rename_file(new_name_, full_); error != 0) {
      // The old file goes back; should that fail too, the next look mends it.
      if (had_old) dos::rename_file(old_name_, full_);
      give_up(dos_error(error, subject_));
    }
    steps_.reached(ReplacementStep::NewInPlace, full_);
    if (had_old) delete_or_raise(old_name_, subject_);
    steps_.reached(ReplacementStep::OldRemoved, full_);
  }

  // Commit always commits the new content to the disk before the old file goes: the steps
  // depend on it, so there is nothing more to ask for.
  void make_durable() override {}

 private:
  // Drops the new content and raises `failure`; the file under the name stays as it is.
  template <typename Failure>
  [[noreturn]] void give_up(const Failure& failure) {
    dos::delete_file(new_name_);
    throw failure;
  }

  DosHandle create_new_content() {
    int raw = -1;
    unsigned error = dos::create_new_file(new_name_, raw);
    if (error == dos::kFileExists) {
      // Left by a run cut off before its content took the name: never the file itself.
      delete_or_raise(new_name_, subject_);
      error = dos::create_new_file(new_name_, raw);
    }
    if (error != 0) throw dos_error(error, subject_);
    return DosHandle(raw);
  }

  void drop() {
    try {
      if (out_.open()) out_.close(false);
    } catch (const IoError&) {  // NOLINT(bugprone-empty-catch): the content is dropped anyway
    }
    dos::delete_file(new_name_);
  }

  std::string full_;
  std::string subject_;
  std::string new_name_;
  std::string old_name_;
  std::optional<EntryStamp> pinned_;
  ReplacementSteps& steps_;
  BufferedOutput out_;
  bool committed_ = false;
};

class DosPinnedFile : public PinnedFile {
 public:
  DosPinnedFile(std::string full, std::string subject, ReplacementSteps& steps)
      : full_(std::move(full)), subject_(std::move(subject)), steps_(steps) {
    place_.full = full_;
    look_again();
  }

  const FileFacts& facts() const override { return facts_; }

  const FileFacts& look_again() override {
    // A pin of anything but a regular file or nothing stays one that cannot be used.
    if (looked_ && !usable(stamp_.kind)) return facts_;
    looked_ = true;
    // What a node cut off in a replacement of the entry left is put right first.
    mend_leftovers(full_, subject_);
    stamp_ = entry_stamp(full_, subject_);
    facts_ = FileFacts(stamp_.kind, (stamp_.kind == FileKind::Missing ? "name:" : "file:") + full_,
                       last_part(full_));
    return facts_;
  }

  const PinnedPlace* place() const override { return usable(facts_.kind) ? &place_ : nullptr; }

  std::unique_ptr<FileReplacement> replace() override {
    if (!usable(facts_.kind)) throw IoError(IoFailure::PathFileAccessError, subject_);
    return std::make_unique<DosReplacement>(full_, subject_, stamp_, steps_);
  }

  // A replacement commits its content and DOS writes the directory entry with it (int 21h
  // 68h): no directory is left to flush.
  void flush_directory() override {}

  // The pinned file, opened for reading only while its entry holds it.
  DosHandle open_read() const {
    if (!usable(facts_.kind)) throw IoError(IoFailure::PathFileAccessError, subject_);
    const EntryStamp now = entry_stamp(full_, subject_);
    if (!(now == stamp_)) {
      if (now.kind == FileKind::Missing && stamp_.kind == FileKind::Missing) {
        throw IoError(IoFailure::FileNotFound, subject_);
      }
      throw PinnedFileChanged(subject_);
    }
    if (now.kind == FileKind::Missing) throw IoError(IoFailure::FileNotFound, subject_);
    return open_disk_file(full_, dos::kOpenRead | dos::kDenyNone, subject_);
  }
  const std::string& subject() const { return subject_; }

 private:
  std::string full_;
  std::string subject_;
  EntryStamp stamp_;
  FileFacts facts_;
  PinnedPlace place_;
  ReplacementSteps& steps_;
  bool looked_ = false;  // the entry was looked at once, when pinned
};

void DosReplacement::append_pinned(PinnedFile& source) {
  auto& pinned = dynamic_cast<DosPinnedFile&>(source);
  append_from(pinned.open_read(), pinned.subject());
}

// The file kept as a copy under its kept name (DOS gives a file no second name), put back as
// a replacement puts its content in place.
class DosKeptCopy : public KeptFile {
 public:
  explicit DosKeptCopy(std::unique_ptr<DosReplacement> copy) : copy_(std::move(copy)) {}
  void restore() override { copy_->commit(); }

 private:
  std::unique_ptr<DosReplacement> copy_;
};

}  // namespace

std::string new_content_name(const std::string& full) { return working_name(full, '$'); }

std::string old_file_name(const std::string& full) { return working_name(full, '~'); }

std::string kept_copy_name(const std::string& full) { return working_name(full, '%'); }

void mend_leftovers(const std::string& full, const std::string& subject) {
  const std::string old_name = old_file_name(full);
  if (!exists(old_name, subject)) return;
  if (exists(full, subject)) {
    // Cut off after the new file took the name: the old one is no longer wanted.
    delete_or_raise(old_name, subject);
  } else if (const unsigned error = dos::rename_file(old_name, full); error != 0) {
    // Cut off between the two renames: the old file goes back.
    throw dos_error(error, subject);
  }
}

DosFileSystem::DosFileSystem(std::unique_ptr<ReplacementSteps> steps) : steps_(std::move(steps)) {}

std::unique_ptr<ByteSource> DosFileSystem::open_read(std::string_view dos_name) {
  const std::string subject(dos_name);
  const std::string full = full_dos_name(dos_name);
  mend_leftovers(full, subject);
  return std::make_unique<DosFileSource>(
      open_disk_file(full, dos::kOpenRead | dos::kDenyNone, subject), subject);
}

std::unique_ptr<ByteSink> DosFileSystem::create(std::string_view dos_name) {
  const std::string subject(dos_name);
  const std::string full = full_dos_name(dos_name);
  mend_leftovers(full, subject);
  const EntryStamp now = entry_stamp(full, subject);
  if (now.kind == FileKind::Directory) throw IoError(IoFailure::PathFileAccessError, subject);
  int raw = -1;
  if (const unsigned error = dos::create_or_empty_file(full, raw); error != 0) {
    throw dos_error(error, subject);
  }
  return std::make_unique<DosFileSink>(DosHandle(raw), subject);
}

std::unique_ptr<FileReplacement> DosFileSystem::replace(std::string_view dos_name) {
  const std::string subject(dos_name);
  const std::string full = full_dos_name(dos_name);
  mend_leftovers(full, subject);
  const EntryStamp now = entry_stamp(full, subject);
  if (now.kind == FileKind::Directory) throw IoError(IoFailure::PathFileAccessError, subject);
  if (now.read_only) throw IoError(IoFailure::PermissionDenied, subject);
  return std::make_unique<DosReplacement>(full, subject, std::nullopt, *steps_);
}

std::unique_ptr<KeptFile> DosFileSystem::keep(std::string_view dos_name) {
  const std::string subject(dos_name);
  const std::string full = full_dos_name(dos_name);
  // No leftovers are mended here: a replacement of this very name may be under way in this
  // run, its new content beside it under its working name.
  const EntryStamp now = entry_stamp(full, subject);
  if (now.kind == FileKind::Missing) return nullptr;
  if (now.kind != FileKind::Regular) throw IoError(IoFailure::PathFileAccessError, subject);
  auto copy =
      std::make_unique<DosReplacement>(full, subject, std::nullopt, *steps_, kept_copy_name(full));
  copy->append_from(open_disk_file(full, dos::kOpenRead | dos::kDenyNone, subject), subject);
  return std::make_unique<DosKeptCopy>(std::move(copy));
}

std::unique_ptr<PinnedFile> DosFileSystem::pin(std::string_view dos_name) {
  return std::make_unique<DosPinnedFile>(full_dos_name(dos_name), std::string(dos_name), *steps_);
}

void DosFileSystem::remove(std::string_view dos_name) {
  const std::string subject(dos_name);
  const std::string full = full_dos_name(dos_name);
  mend_leftovers(full, subject);
  delete_or_raise(full, subject);
}

void DosFileSystem::leave_mark(std::string_view dos_name, std::string_view bytes) {
  const std::string subject(dos_name);
  const std::string full = full_dos_name(dos_name);
  const EntryStamp now = entry_stamp(full, subject);
  if (now.kind == FileKind::Regular) return;
  if (now.kind != FileKind::Missing) throw IoError(IoFailure::PathFileAccessError, subject);
  int raw = -1;
  if (const unsigned error = dos::create_new_file(full, raw); error != 0) {
    throw dos_error(error, subject);
  }
  BufferedOutput out(DosHandle(raw), subject);
  try {
    out.write(bytes);
    out.close(true);
  } catch (const IoError&) {
    dos::delete_file(full);
    throw;
  }
}

}  // namespace hopgate
