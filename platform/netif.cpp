// Network interface requests: both boards' backends come with the network
// configuration.
#include "platform/netif.h"

#include "core/pending.h"

namespace plat {

int NetSocket() {
  KORVEX_PENDING("network interface requests");
  return -1;
}
int NetClose(int) {
  return -1;
}
int NetIfRequest(int, unsigned long, void *) {
  KORVEX_PENDING("network interface requests");
  return -1;
}
int NetRouteRequest(int, unsigned long, void *) {
  KORVEX_PENDING("network routing requests");
  return -1;
}

} // namespace plat
