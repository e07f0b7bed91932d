#pragma once

#include <termios.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hopgate::testing {

class PortLink;

using std::chrono::milliseconds;

// A pseudo-terminal pair: the far end (the master) stays with the test, the near end is a
// device path a program can open, such as a serial line or a caller's modem would be.
class PtyPair {
 public:
  PtyPair();  // raw mode on the device side, so that bytes pass untranslated
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  // The device path, such as /dev/pts/7.
  const std::string& device() const { return device_; }
  // The serial port designation, without its colon, under which the programs under test
  // reach the device: its path on POSIX, a Wine COM port for Windows programs.
  const std::string& designation() const;
  int master_fd() const { return master_; }

  // Everything the far end receives until nothing more arrives for `quiet`.
  std::string read_all(milliseconds quiet = milliseconds(200));
  // Takes whatever has reached the far end, without waiting, so that the line never fills.
  void drain() const;
  // Fills the line towards the far end until it takes nothing more, as a far end that reads
  // nothing leaves it once its buffers are full. Gives the bytes it took.
  std::size_t fill_line() const;
  // Closes the far end, so that the device side sees a hung-up line. The device's name is
  // gone then; its number stays taken until the pair goes, so that no other pseudo-terminal
  // on the machine (another test's screen, a user's window) gets it and is opened as this
  // line by a program that is given the name.
  void close_master();

  // The line settings of the device side, as a program that opens it next finds them, and a
  // way to set them (the device is opened for the call and closed again).
  termios line_mode() const;
  void set_line_mode(const termios& mode) const;
  // Sets the device side to the opposite of a door's line, as another program might have left
  // it: 7 bits, parity, 2 stop bits, RTS/CTS and XON/XOFF, translated output, hang-up on
  // close, carrier awaited, 38400 bps.
  void spoil_line_mode() const;

 private:
  int master_ = -1;
  int held_device_ = -1;  // the device side, held from close_master on to keep its number
  std::string device_;
  std::unique_ptr<PortLink> port_;
};

// A pseudo-terminal whose device side stays locked: the device node exists, but opening it
// fails with an I/O error (EIO), as a serial port node with no hardware behind it does.
class LockedPty {
 public:
  LockedPty();
  ~LockedPty();
  LockedPty(const LockedPty&) = delete;
  LockedPty& operator=(const LockedPty&) = delete;

  const std::string& device() const { return device_; }

 private:
  int master_ = -1;
  std::string device_;
};

// A program running with a pseudo-terminal as its controlling terminal and as its standard
// input, output and error, as it runs at the sysop's console.
class PtyProgram {
 public:
  PtyProgram(const std::string& path, const std::string& cwd,
             const std::vector<std::string>& args = {});
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  // Types `keys` at the terminal, as the sysop would ("\r" is Enter).
  void type(std::string_view keys);
  // Reads the screen output until `text` has appeared after what earlier waits consumed, or
  // `timeout` passes; gives whether it appeared.
  bool wait_for(std::string_view text, milliseconds timeout = milliseconds(5000));
  // Reads until the program ends (or `timeout`, after which it is killed) and gives its exit
  // status, -1 when it was ended by a signal.
  int wait_exit(milliseconds timeout = milliseconds(10000));
  // Ends the input: the terminal hangs up, as when the sysop's window closes.
  void hang_up();

  // Everything the program wrote to the terminal so far.
  const std::string& output() const { return output_; }

 private:
  bool read_some(milliseconds timeout);
  // Collects the exit status once the program has ended (killing it first with `kill_it`);
  // gives whether it has ended.
  bool reaped(bool kill_it);

  int master_ = -1;
  int pid_ = -1;
  int exit_status_ = -1;
  std::size_t consumed_ = 0;
  std::string output_;
};

// A terminal's output as plain text: escape sequences (colours, clearing) taken out and the
// terminal's CR LF line ends as LF, so texts compare exactly with or without colour.
std::string screen_text(const std::string& raw);

}  // namespace hopgate::testing
