// Camera backend of the PWM device: the driver's character device and its
// ioctl requests, each with its value as the argument.
#include "platform/paths.h"
#include "platform/pwm.h"

#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace plat {

int PwmOpen(std::string_view boardPath) {
  const std::string path = Path(boardPath);
  if (path.empty()) return -1;
  return ::open(path.c_str(), O_RDWR | O_CLOEXEC);
}

int PwmClose(int fd) {
  return fd >= 0 ? ::close(fd) : -1;
}

int PwmRequest(int fd, unsigned long request, unsigned long value) {
  if (fd < 0) return -1;
  return ::ioctl(fd, request, value) < 0 ? -1 : 0;
}

} // namespace plat
