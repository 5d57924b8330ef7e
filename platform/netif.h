// Network interface and routing requests on "eth0": addresses, netmask,
// hardware address, the PHY's MII registers, default routes.
#pragma once

#include <cstdint>

namespace plat {

// A datagram socket for the requests below; the descriptor or -1.
int NetSocket();
int NetClose(int sock);
// One interface request (SIOCGIFADDR, SIOCSIFADDR, SIOCGIFNETMASK,
// SIOCSIFNETMASK, SIOCGIFHWADDR, SIOCGMIIPHY, SIOCGMIIREG) on a struct ifreq;
// 0 or -1 (errno set).
int NetIfRequest(int sock, unsigned long request, void *ifreq);
// One routing request (SIOCADDRT, SIOCDELRT) on a struct rtentry; 0 or -1.
int NetRouteRequest(int sock, unsigned long request, void *rtentry);

} // namespace plat
