#include "host/posix/posix_serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <utility>

#include "host/posix/posix_error.h"

namespace hopgate {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr milliseconds kDrainPoll(10);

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

bool same_mode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc) &&
         ::cfgetispeed(&a) == ::cfgetispeed(&b) && ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

void set_line(int fd, speed_t speed, const std::string& name) {
  termios current{};
  // ENOTTY here: the designation names a file that is no terminal.
  if (::tcgetattr(fd, &current) != 0) throw_line_failure(errno, fd, name);
  const termios wanted = line_mode(current, speed);
  // The door leaves its line set this way, so the next call on the same line mostly finds it
  // so; setting it again would change nothing (and costs the C library three calls).
  if (!same_mode(current, wanted) || !line_took(current, speed)) {
    if (::tcsetattr(fd, TCSANOW, &wanted) != 0) throw_line_failure(errno, fd, name);
    // tcsetattr succeeds when any part of the request took, so the line is read back.
    termios got{};
    if (::tcgetattr(fd, &got) != 0) throw_line_failure(errno, fd, name);
    if (!line_took(got, speed)) throw IoError(IoFailure::IllegalFunctionCall, name);
  }

  // Output that an earlier program (or an XOFF the caller sent) suspended would hold every
  // write: with flow control off nothing may hold it, so it is resumed.
  if (::tcflow(fd, TCOON) != 0) throw_line_failure(errno, fd, name);

  // RTS is not raised. A device without modem control lines (a pseudo-terminal) refuses the
  // request; that is no fault of the line.
  int rts = TIOCM_RTS;
  if (::ioctl(fd, TIOCMBIC, &rts) != 0 && errno != ENOTTY && errno != EINVAL) {
    throw_line_failure(errno, fd, name);
  }
}

// The port stays in non-blocking mode from its open: every wait is a poll against the
// deadline.
class PosixSerialSink : public ByteSink {
 public:
  PosixSerialSink(int fd, std::string name, long speed, OutputQueueQuery output_queue,
                  milliseconds grace)
      : fd_(fd),
        name_(std::move(name)),
        speed_(speed),
        output_queue_(output_queue),
        grace_(grace) {}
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
    fd_ = -1;
    try {
      send_pending_on(fd);
      drain(fd);
    } catch (...) {
      abandon(fd);
      throw;
    }
    const int error = keep_call_up(fd);
    if (error != 0) {
      try {
        throw_line_failure(error, fd, name_);
      } catch (...) {
        ::close(fd);
        throw;
      }
    }
    if (::close(fd) != 0 && errno != EINTR) throw_port_error(errno, name_);
  }

 private:
  // The deadline moves on by the time the bytes need, ten bits each on an 8N1 line; it
  // starts with the first bytes, a grace period from then.
  void extend_deadline(std::size_t bytes) {
    const auto needed = milliseconds(static_cast<long long>(bytes) * 10 * 1000 / speed_);
    if (!deadline_) deadline_ = steady_clock::now() + grace_;
    *deadline_ += needed;
  }

  // Milliseconds left before the deadline, rounded up, 0 once it has passed.
  int time_left() const {
    const auto left = std::chrono::ceil<milliseconds>(*deadline_ - steady_clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
  }

  void send_pending() { send_pending_on(fd_); }

  // Writes every pending byte, waiting for room on the line until the deadline at most.
  void send_pending_on(int fd) {
    extend_deadline(pending_.size());
    std::string_view rest = pending_;
    while (!rest.empty()) {
      const ssize_t count = ::write(fd, rest.data(), rest.size());
      if (count > 0) {
        rest.remove_prefix(static_cast<std::size_t>(count));
        continue;
      }
      if (count < 0 && errno == EINTR) continue;
      if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        throw_line_failure(errno, fd, name_);
      }
      const int left = time_left();
      if (left == 0) throw PortError(IoFailure::DeviceIoError, name_, PortFault::TakesNothing);
      pollfd ready{fd, POLLOUT, 0};
      if (::poll(&ready, 1, left) < 0 && errno != EINTR) throw_port_error(errno, name_);
    }
    pending_.clear();
  }

  // Waits until the output queue is empty. tcdrain has no time limit, and a port whose
  // output is stuck would hold the door (and the caller) forever.
  void drain(int fd) {
    if (!deadline_) extend_deadline(0);
    for (;;) {
      const int queued = output_queue_(fd);
      if (queued < 0) {
        // A device that cannot tell its queue has nothing to wait for here.
        if (errno == ENOTTY || errno == EINVAL) return;
        throw_line_failure(errno, fd, name_);
      }
      if (queued == 0) return;
      const int left = time_left();
      if (left == 0) throw PortError(IoFailure::DeviceIoError, name_, PortFault::TakesNothing);
      ::poll(nullptr, 0, std::min(left, static_cast<int>(kDrainPoll.count())));
    }
  }

  static constexpr std::size_t kPendingLimit = 4096;

  int fd_;
  std::string name_;
  long speed_;
  OutputQueueQuery output_queue_;
  milliseconds grace_;
  std::optional<steady_clock::time_point> deadline_;
  std::string pending_;
};

}  // namespace

std::optional<speed_t> speed_code(long bits_per_second) {
  for (const Speed& speed : kSpeeds) {
    if (speed.bits_per_second == bits_per_second) return speed.code;
  }
  return std::nullopt;
}

int driver_output_queue(int fd) {
  int queued = 0;
  return ::ioctl(fd, TIOCOUTQ, &queued) == 0 ? queued : -1;
}

std::optional<std::string> serial_device_path(std::string_view designation, const HostMap& map) {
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
  if (std::optional<std::string> mapped = map.port(number)) return mapped;
  return "/dev/ttyS" + std::to_string(number - 1);
}

void throw_open_failure(int errno_value, const std::string& path, const std::string& name) {
  struct stat facts {};
  std::optional<PortFault> fault;
  if (errno_value == ENOENT && ::lstat(path.c_str(), &facts) == 0 && S_ISLNK(facts.st_mode)) {
    fault = PortFault::DanglingLink;
  } else if (errno_value == ENXIO && ::stat(path.c_str(), &facts) == 0 &&
             (S_ISFIFO(facts.st_mode) || S_ISSOCK(facts.st_mode))) {
    // A FIFO that nobody reads, or a socket: no open in write mode without waiting.
    fault = PortFault::NotATerminal;
  }
  throw_port_error(errno_value, name, fault);
}

void throw_line_failure(int errno_value, int fd, const std::string& name) {
  std::optional<PortFault> fault;
  if (errno_value == EIO) {
    // A terminal whose far end has hung up (a pseudo-terminal whose master has closed, a line
    // hung up by its driver) reports POLLHUP; a device with nothing behind it does not.
    pollfd line{fd, 0, 0};
    if (::poll(&line, 1, 0) > 0 && (line.revents & POLLHUP) != 0) fault = PortFault::HungUp;
  }
  throw_port_error(errno_value, name, fault);
}

std::unique_ptr<ByteSink> PosixSerialPorts::open(const SerialLine& line) {
  const std::string& name = line.designation;
  const std::optional<std::string> path = serial_device_path(name, map_);
  if (!path) throw IoError(IoFailure::DeviceUnavailable, name);
  const std::optional<speed_t> speed = speed_code(line.speed);
  if (!speed) throw IoError(IoFailure::IllegalFunctionCall, name);
  // O_NONBLOCK: the open does not wait for carrier. O_NOCTTY: the port does not become the
  // door's controlling terminal.
  const int fd = ::open(path->c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw_open_failure(errno, *path, name);
  try {
    set_line(fd, *speed, name);
  } catch (...) {
    abandon(fd);
    throw;
  }
  return std::make_unique<PosixSerialSink>(fd, name, line.speed, output_queue_, grace_);
}

}  // namespace hopgate
