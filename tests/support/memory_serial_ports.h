#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/io_failure.h"
#include "host/serial_port.h"

namespace hopgate::testing {

// Serial ports in memory, for the core's unit tests: records the line of every open and the
// bytes sent, and fails the open on request. `log` interleaves "open", "write" and "close".
class MemorySerialPorts : public SerialPorts {
 public:
  std::vector<SerialLine> opened;
  std::string sent;
  std::vector<std::string> log;
  std::optional<IoFailure> open_failure;
  // Told by absent_port (and then never opened): a port the host knows is not there.
  std::optional<IoFailure> absent;

  std::unique_ptr<ByteSink> open(const SerialLine& line) override {
    log.push_back("open");
    if (open_failure) throw IoError(*open_failure, line.designation);
    opened.push_back(line);
    return std::make_unique<Sink>(this);
  }

  std::unique_ptr<IoError> absent_port(const SerialLine& line) override {
    log.push_back("absent?");
    if (!absent) return nullptr;
    return std::make_unique<IoError>(*absent, line.designation);
  }

 private:
  class Sink : public ByteSink {
   public:
    explicit Sink(MemorySerialPorts* ports) : ports_(ports) {}
    void write(std::string_view bytes) override {
      ports_->log.push_back("write");
      ports_->sent += bytes;
    }
    void close() override { ports_->log.push_back("close"); }

   private:
    MemorySerialPorts* ports_;
  };
};

}  // namespace hopgate::testing
