// Board restart: both boards' backends come with the firmware update.
#include "platform/reboot.h"

#include "core/pending.h"

namespace plat {

int Reboot() {
  KORVEX_PENDING("board restart");
  return -1;
}

} // namespace plat
