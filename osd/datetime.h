// Date and time page.
#pragma once

#include "osd/gui.h"

#include <atomic>

// Frame window of the date and time page (0 when closed).
extern std::atomic<WM_HWIN> hDateTimeFrameWin;

// Reads the real-time clock; sets 2011-01-01 00:00 when it cannot be read.
void Clock_Check();
