#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/file_operations.h"
#include "host/file_system.h"
#include "host/serial_port.h"

namespace hopgate::testing {

// The operations of the file and device layer that a fault can hit, counted by kind:
//   Open    open_read, create, replace, pin, leave_mark, serial open
//   Write   a write to a file or the serial port, append_file, append_pinned or write of a
//           replacement
//   Rename  commit of a replacement (the rename that puts it in place)
//   Close   close of a file or the serial port
//   Remove  removal of a file
enum class FaultKind { Open, Write, Rename, Close, Remove };
inline constexpr std::array<FaultKind, 5> kFaultKinds{
    FaultKind::Open, FaultKind::Write, FaultKind::Rename, FaultKind::Close, FaultKind::Remove};
const char* fault_kind_name(FaultKind kind);

// One operation as the fault point saw it.
struct FaultOperation {
  FaultKind kind = FaultKind::Open;
  std::string what;      // "open_read", "create", "replace", "append_file", "serial open", ...
  std::string subject;   // the file name or serial designation
  bool command = false;  // done through the whole-file operations (FileOperations)
};

// Counts the operations of one run and fails the n-th of a chosen kind with a chosen errno,
// raising what the real layer raises for that errno on that file or port. The failing
// operation is not passed on: the real file or port sees nothing of it.
class FaultPoint {
 public:
  // Fails the `nth` (from 1) operation of `kind` with `errno_value`, and the `times` - 1 of
  // that kind that follow it.
  void arm(FaultKind kind, std::size_t nth, int errno_value, std::size_t times = 1);

  // Every operation seen so far, in order, the failed one included.
  const std::vector<FaultOperation>& operations() const { return operations_; }
  std::size_t count(FaultKind kind) const;
  // The operation that the armed fault failed, if the run came that far.
  const std::optional<FaultOperation>& hit() const { return hit_; }

  // Called by the decorators before each operation: records it and raises when it is the
  // armed one.
  void pass(FaultOperation operation, bool serial_port);

 private:
  std::vector<FaultOperation> operations_;
  std::array<std::size_t, kFaultKinds.size()> counts_{};
  std::optional<FaultKind> kind_;
  std::size_t nth_ = 0;
  std::size_t times_ = 1;
  int errno_ = 0;
  std::optional<FaultOperation> hit_;
};

// A file system and its whole-file operations, passed through a fault point.
class FaultyFiles : public FileSystem, public FileOperations {
 public:
  FaultyFiles(FileSystem& files, FileOperations& operations, FaultPoint& faults)
      : files_(files), operations_(operations), faults_(faults) {}

  std::unique_ptr<ByteSource> open_read(std::string_view dos_name) override;
  std::unique_ptr<ByteSink> create(std::string_view dos_name) override;
  std::unique_ptr<FileReplacement> replace(std::string_view dos_name) override;
  std::unique_ptr<PinnedFile> pin(std::string_view dos_name) override;
  std::unique_ptr<KeptFile> keep(std::string_view dos_name) override;
  void remove(std::string_view dos_name) override;
  void leave_mark(std::string_view dos_name, std::string_view bytes) override;

 private:
  FileSystem& files_;
  FileOperations& operations_;
  FaultPoint& faults_;
};

// Serial ports passed through a fault point.
class FaultySerialPorts : public SerialPorts {
 public:
  FaultySerialPorts(SerialPorts& ports, FaultPoint& faults) : ports_(ports), faults_(faults) {}
  std::unique_ptr<ByteSink> open(const SerialLine& line) override;

 private:
  SerialPorts& ports_;
  FaultPoint& faults_;
};

}  // namespace hopgate::testing
