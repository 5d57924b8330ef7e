// Simulated-board backend of the serial terminals: the board model places
// pseudo-terminals at ROOT/dev/tts/0 and ROOT/dev/kvxtty (links to
// /dev/pts/N, see platform/paths.h), so opening is an open of the mapped
// path. The reply device's baud-rate request has no counterpart on a
// pseudo-terminal: it is recorded (KvxttyBaudSelection, ROOT/log/kvxtty.log).
#include "platform/paths.h"
#include "platform/serial.h"
#include "platform/sim/sim_devices.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

std::atomic<int> gBaudSelection{-1};

} // namespace

int SerialOpen(std::string_view boardPath, int flags) {
  std::string host = Path(boardPath);
  if (host.empty()) {
    errno = ENOENT;
    return -1;
  }
  // Devices are never created by opening them.
  return open(host.c_str(), (flags & ~O_CREAT) | O_CLOEXEC);
}

int KvxttySelectBaud(int fd, int selection) {
  if (fd < 0 || fcntl(fd, F_GETFD) < 0) {
    errno = EBADF;
    return -1;
  }
  gBaudSelection = selection;
  std::string dir = Path("/log");
  if (!dir.empty()) {
    mkdir(dir.c_str(), 0755);
    std::string file = Path("/log/kvxtty.log");
    int log =
        file.empty() ? -1 : open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log >= 0) {
      char text[16];
      int n = std::snprintf(text, sizeof text, "baud %d\n", selection);
      ssize_t w = write(log, text, static_cast<size_t>(n));
      (void)w;
      close(log);
    }
  }
  return 0;
}

namespace sim {
int KvxttyBaudSelection() {
  return gBaudSelection;
}
} // namespace sim

} // namespace plat
