// Network configuration of eth0 from the settings record.
#pragma once

// Configure eth0: dhcp 1 = by DHCP, 0 = statically from the settings record.
// 0, or -1000 when it could not be applied.
int Net_Apply(int dhcp);
