// Serial terminal calls shared by both boards (the devices are real or
// pseudo terminals on both).
#include "platform/serial.h"

#include <fcntl.h>
#include <unistd.h>

namespace plat {

// Passes terminal requests on the caller's descriptor to termios and fcntl. SerialRawSettings only
// builds a value, which takes effect through SerialSetAttr.
int SerialClose(int fd) {
  return fd >= 0 ? close(fd) : -1;
}

int SerialGetAttr(int fd, termios *settings) {
  return tcgetattr(fd, settings);
}

int SerialSetAttr(int fd, const termios &settings, int when) {
  return tcsetattr(fd, when, &settings);
}

int SerialSetBlocking(int fd, bool blocking) {
  // F_SETFL replaces the whole flag set, so the current flags are read first and only O_NONBLOCK
  // changes.
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return -1;
  flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return fcntl(fd, F_SETFL, flags) < 0 ? -1 : 0;
}

int SerialFlushInput(int fd) {
  return tcflush(fd, TCIFLUSH);
}

termios SerialRawSettings(speed_t speed, cc_t vmin, cc_t vtime) {
  termios t{};
  t.c_cflag = CS8 | CREAD | CLOCAL | HUPCL;
  t.c_iflag = 0;
  t.c_oflag = 0;
  t.c_lflag = 0;
  t.c_cc[VMIN] = vmin;
  t.c_cc[VTIME] = vtime;
  // Set after c_cflag, because Linux keeps speed bits there and a later assignment would wipe
  // them.
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  return t;
}

} // namespace plat
