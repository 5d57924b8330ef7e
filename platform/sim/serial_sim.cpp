// Simulated-board backend of the serial terminals: the board model places
// pseudo-terminals at ROOT/dev/tts/0 and ROOT/dev/kvxtty (links to
// /dev/pts/N, see platform/paths.h), so opening is an open of the mapped
// path. The reply device's baud-rate request has no counterpart on a
// pseudo-terminal: it is recorded (KvxttyBaudSelection, ROOT/log/kvxtty.log).
#include "platform/paths.h"
#include "platform/serial.h"
#include "platform/sim/board_log.h"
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
  char text[16];
  std::snprintf(text, sizeof text, "baud %d\n", selection);
  sim::AppendBoardLog("kvxtty.log", text);
  return 0;
}

namespace sim {
int KvxttyBaudSelection() {
  return gBaudSelection;
}
} // namespace sim

} // namespace plat
