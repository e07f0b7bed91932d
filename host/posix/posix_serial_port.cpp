#include "host/posix/posix_serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

#include "host/posix/fd_io.h"
#include "host/posix/posix_error.h"

namespace hopgate {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Beyond the time the bytes need at the line speed, how long the output may take to leave.
constexpr milliseconds kDrainGrace(3000);
constexpr int kDrainPollMs = 10;

struct Speed {
  long bits_per_second;
  speed_t code;
};

constexpr Speed kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},     {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400},
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B921600
    {921600, B921600},
#endif
};

// Clears HUPCL, so that the last close of the port leaves DTR up and the modem keeps the
// call. Gives 0, or the errno of the failing call.
int keep_call_up(int fd) {
  termios mode{};
  if (::tcgetattr(fd, &mode) != 0) return errno;
  if ((mode.c_cflag & HUPCL) == 0) return 0;
  mode.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  return ::tcsetattr(fd, TCSANOW, &mode) == 0 ? 0 : errno;
}

// Releases the port on a path that is already failing: output not yet sent is dropped, so
// that the close cannot wait for it, and the call stays up.
void abandon(int fd) {
  ::tcflush(fd, TCOFLUSH);
  keep_call_up(fd);
  ::close(fd);
}

termios line_mode(const termios& current, speed_t speed) {
  termios mode = current;
  // Raw in both directions: output untranslated, and nothing the caller types is echoed
  // back while the door holds the line.
  ::cfmakeraw(&mode);
  mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
  mode.c_cflag |= CS8 | CLOCAL | CREAD;
  mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  ::cfsetospeed(&mode, speed);
  ::cfsetispeed(&mode, speed);
  return mode;
}

bool line_took(const termios& mode, speed_t speed) {
  return (mode.c_cflag & CSIZE) == CS8 &&
         (mode.c_cflag & (PARENB | CSTOPB | CRTSCTS | HUPCL)) == 0 &&
         (mode.c_cflag & CLOCAL) != 0 && (mode.c_oflag & OPOST) == 0 &&
         (mode.c_iflag & (IXON | IXOFF)) == 0 && ::cfgetospeed(&mode) == speed;
}

void set_line(int fd, speed_t speed, const std::string& name) {
  termios current{};
  // ENOTTY here: the designation names a file that is no terminal.
  if (::tcgetattr(fd, &current) != 0) throw posix_error(errno, ErrnoContext::SerialPort, name);
  const termios wanted = line_mode(current, speed);
  if (::tcsetattr(fd, TCSANOW, &wanted) != 0) {
    throw posix_error(errno, ErrnoContext::SerialPort, name);
  }
  // tcsetattr succeeds when any part of the request took, so the line is read back.
  termios got{};
  if (::tcgetattr(fd, &got) != 0) throw posix_error(errno, ErrnoContext::SerialPort, name);
  if (!line_took(got, speed)) throw IoError(IoFailure::IllegalFunctionCall, name);

  // Opened without waiting for carrier; with CLOCAL set, writes may now block as usual.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    throw posix_error(errno, ErrnoContext::SerialPort, name);
  }

  // RTS is not raised. A device without modem control lines (a pseudo-terminal) refuses the
  // request; that is no fault of the line.
  int rts = TIOCM_RTS;
  if (::ioctl(fd, TIOCMBIC, &rts) != 0 && errno != ENOTTY && errno != EINVAL) {
    throw posix_error(errno, ErrnoContext::SerialPort, name);
  }
}

class PosixSerialSink : public ByteSink {
 public:
  PosixSerialSink(int fd, std::string name, long speed)
      : fd_(fd), name_(std::move(name)), speed_(speed) {}
  ~PosixSerialSink() override {
    if (fd_ >= 0) abandon(fd_);
  }
  PosixSerialSink(const PosixSerialSink&) = delete;
  PosixSerialSink& operator=(const PosixSerialSink&) = delete;

  // The lines of one step go out together: a write to a serial device costs a system call
  // and a wake-up of the line's driver each, whatever its size.
  void write(std::string_view bytes) override {
    pending_ += bytes;
    if (pending_.size() >= kPendingLimit) send_pending();
  }

  void close() override {
    const int fd = fd_;
    try {
      send_pending();
    } catch (...) {
      fd_ = -1;
      abandon(fd);
      throw;
    }
    fd_ = -1;
    try {
      drain(fd);
    } catch (...) {
      abandon(fd);
      throw;
    }
    int error = keep_call_up(fd);
    if (::close(fd) != 0 && errno != EINTR && error == 0) error = errno;
    if (error != 0) throw posix_error(error, ErrnoContext::SerialPort, name_);
  }

 private:
  // Waits until the output queue is empty. tcdrain has no time limit, and a port whose
  // output is stuck would hold the door (and the caller) forever: the wait ends at a
  // deadline of the time the bytes need, ten bits each on an 8N1 line, and a few seconds.
  void drain(int fd) const {
    const auto needed = milliseconds(static_cast<long long>(sent_) * 10 * 1000 / speed_);
    const auto deadline = steady_clock::now() + needed + kDrainGrace;
    for (;;) {
      int queued = 0;
      if (::ioctl(fd, TIOCOUTQ, &queued) != 0) {
        // A device that cannot tell its queue has nothing to wait for here.
        if (errno == ENOTTY || errno == EINVAL) return;
        throw posix_error(errno, ErrnoContext::SerialPort, name_);
      }
      if (queued == 0) return;
      if (steady_clock::now() > deadline) throw IoError(IoFailure::DeviceIoError, name_);
      ::poll(nullptr, 0, kDrainPollMs);
    }
  }

  void send_pending() {
    write_all(fd_, pending_, ErrnoContext::SerialPort, name_);
    sent_ += pending_.size();
    pending_.clear();
  }

  static constexpr std::size_t kPendingLimit = 4096;

  int fd_;
  std::string name_;
  long speed_;
  std::size_t sent_ = 0;
  std::string pending_;
};

}  // namespace

std::optional<speed_t> speed_code(long bits_per_second) {
  for (const Speed& speed : kSpeeds) {
    if (speed.bits_per_second == bits_per_second) return speed.code;
  }
  return std::nullopt;
}

std::optional<std::string> serial_device_path(std::string_view designation) {
  if (!designation.empty() && designation.front() == '/') return std::string(designation);
  const std::string_view prefix = "COM";
  if (designation.size() <= prefix.size() || designation.size() > prefix.size() + 3 ||
      ::strncasecmp(designation.data(), prefix.data(), prefix.size()) != 0) {
    return std::nullopt;
  }
  int number = 0;
  for (char c : designation.substr(prefix.size())) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (number < 1) return std::nullopt;
  return "/dev/ttyS" + std::to_string(number - 1);
}

std::unique_ptr<ByteSink> PosixSerialPorts::open(const SerialLine& line) {
  const std::string& name = line.designation;
  const std::optional<std::string> path = serial_device_path(name);
  if (!path) throw IoError(IoFailure::DeviceUnavailable, name);
  const std::optional<speed_t> speed = speed_code(line.speed);
  if (!speed) throw IoError(IoFailure::IllegalFunctionCall, name);
  // O_NONBLOCK: the open does not wait for carrier. O_NOCTTY: the port does not become the
  // door's controlling terminal.
  const int fd = ::open(path->c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw posix_error(errno, ErrnoContext::SerialPort, name);
  try {
    set_line(fd, *speed, name);
  } catch (...) {
    abandon(fd);
    throw;
  }
  return std::make_unique<PosixSerialSink>(fd, name, line.speed);
}

}  // namespace hopgate
