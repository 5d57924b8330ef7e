// Simulated-board backend of the PWM device (see pwm_sim.h): the device is
// the file ROOT/dev/davinci_pwm0 when it exists, and each request is
// appended to it as a text line.
#include "platform/sim/pwm_sim.h"

#include "platform/paths.h"
#include "platform/pwm.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace plat {

int PwmOpen(std::string_view boardPath) {
  const std::string path = Path(boardPath);
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  // The device must already exist: no O_CREAT.
  return ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
}

int PwmClose(int fd) {
  return fd >= 0 ? ::close(fd) : -1;
}

int PwmRequest(int fd, unsigned long request, unsigned long value) {
  if (fd < 0) {
    errno = EBADF;
    return -1;
  }
  char line[48];
  const int n = std::snprintf(line, sizeof line, "%lu %lu\n", request, value);
  return ::write(fd, line, static_cast<size_t>(n)) == n ? 0 : -1;
}

namespace sim {

std::vector<std::pair<unsigned long, unsigned long>> PwmRequests(const std::string &boardPath) {
  std::vector<std::pair<unsigned long, unsigned long>> out;
  std::ifstream in(Path(boardPath));
  unsigned long r = 0, v = 0;
  while (in >> r >> v) out.emplace_back(r, v);
  return out;
}

} // namespace sim
} // namespace plat
