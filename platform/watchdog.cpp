// Watchdog: both boards' backends come with the firmware update.
#include "platform/watchdog.h"

#include "core/pending.h"

namespace plat {

int WatchdogOpen() {
  KORVEX_PENDING("watchdog");
  return -1;
}
int WatchdogSetTimeout(int, int) {
  KORVEX_PENDING("watchdog");
  return -1;
}
int WatchdogClose(int) {
  return -1;
}

} // namespace plat
