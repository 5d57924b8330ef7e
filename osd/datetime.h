// Date and time page.
#pragma once

#include "osd/gui.h"

#include <atomic>

// Frame window of the date and time page (0 when closed).
extern std::atomic<WM_HWIN> hDateTimeFrameWin;
