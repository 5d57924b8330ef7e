/*
 * Defines the Ethernet page's window handle, which starts out closed.
 */
#include "osd/ethernet_page.h"

#include "core/pending.h"

std::atomic<WM_HWIN> hEthernetFrameWin{0};
