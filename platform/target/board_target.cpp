// Camera start-up (see platform/board.h) and System V isolation (see
// platform/isolation.h): the camera runs one board, nothing to keep apart.
#include "platform/board.h"
#include "platform/isolation.h"

#include <unistd.h>

#include <cstdio>

namespace plat {

bool BoardInit() {
  return true;
}
void BoardExit(int rc) {
  std::fflush(nullptr);
  _exit(rc);
}

IpcIsolation IsolateIpc() {
  return IpcIsolation::None;
}
key_t ApplyIpcKeyOffsetFromEnv() {
  return 0;
}

} // namespace plat
