// Serial terminals: the FPGA link "/dev/tts/0", the RS-232 reply device
// "/dev/kvxtty" and the console. Paths are board paths (mapped through
// Path()); the line settings are the caller's. On the simulated board the
// devices are pseudo-terminals placed by the board model, so the same
// termios calls apply.
#pragma once

#include <string_view>
#include <termios.h>

namespace plat {

// open(2) of a board path with the given flags (O_RDWR, O_NONBLOCK,
// O_NOCTTY, ...). Returns the descriptor or -1 (errno set).
int SerialOpen(std::string_view boardPath, int flags);
int SerialClose(int fd);

// tcgetattr / tcsetattr; 0 or -1 (errno set).
int SerialGetAttr(int fd, termios *settings);
int SerialSetAttr(int fd, const termios &settings, int when = TCSANOW);
// Switches O_NONBLOCK off (blocking = true) or on; 0 or -1.
int SerialSetBlocking(int fd, bool blocking);
// Discards unread input (tcflush TCIFLUSH); 0 or -1.
int SerialFlushInput(int fd);

// Raw line settings: 8 data bits, no parity, one stop bit, receiver on,
// modem lines ignored, hang-up on close, no flow control, no input or output
// processing, no local modes, the given speed, VMIN and VTIME.
termios SerialRawSettings(speed_t speed, cc_t vmin, cc_t vtime);

// Baud-rate selection of the camera's RS-232 reply device "/dev/kvxtty":
// the device's request 1 with the argument (0 or 1; passed on as given). 0 or -1.
inline constexpr unsigned long kKvxttyBaudRequest = 1;
int KvxttySelectBaud(int fd, int selection);

// Owner of a descriptor opened with SerialOpen.
class SerialPort {
public:
  SerialPort() = default;
  explicit SerialPort(int fd) : fd_(fd) {}
  SerialPort(std::string_view boardPath, int flags) : fd_(SerialOpen(boardPath, flags)) {}
  SerialPort(const SerialPort &) = delete;
  SerialPort &operator=(const SerialPort &) = delete;
  SerialPort(SerialPort &&o) noexcept : fd_(o.release()) {}
  SerialPort &operator=(SerialPort &&o) noexcept {
    if (this != &o) {
      reset();
      fd_ = o.release();
    }
    return *this;
  }
  ~SerialPort() { reset(); }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset() {
    if (fd_ >= 0) SerialClose(fd_);
    fd_ = -1;
  }

private:
  int fd_ = -1;
};

} // namespace plat
