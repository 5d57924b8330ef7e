// Camera start-up (see platform/board.h) and System V isolation (see
// platform/isolation.h): the camera runs one board, nothing to keep apart.
#include "platform/board.h"
#include "platform/isolation.h"

namespace plat {

bool BoardInit() {
  return true;
}
IpcIsolation IsolateIpc() {
  return IpcIsolation::None;
}
key_t ApplyIpcKeyOffsetFromEnv() {
  return 0;
}

} // namespace plat
