// Firmware update from a USB package or the web upload.
#pragma once

#include "osd/gui.h"

#include <atomic>

// Firmware-update page (0 when closed).
extern std::atomic<WM_HWIN> FirmwareHandel;

// Function-table handlers (p1, p2, p3, 1).
int FirmWareOSD(int p1, int p2, int p3, int p4);
