// Ethernet settings page.
#pragma once

#include "osd/gui.h"

#include <atomic>

// Frame window of the Ethernet page (0 when closed).
extern std::atomic<WM_HWIN> hEthernetFrameWin;
