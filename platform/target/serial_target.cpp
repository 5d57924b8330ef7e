// Camera backend of the serial terminals: the devices themselves.
#include "platform/paths.h"
#include "platform/serial.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace plat {

int SerialOpen(std::string_view boardPath, int flags) {
  std::string path = Path(boardPath);
  return open(path.c_str(), flags | O_CLOEXEC);
}

int KvxttySelectBaud(int fd, int selection) {
  return ioctl(fd, kKvxttyBaudRequest, static_cast<unsigned long>(selection)) < 0 ? -1 : 0;
}

} // namespace plat
