/*
 * Defines the date page's window handle, initially closed, and the clock check.
 */
#include "osd/datetime.h"

#include "core/pending.h"

std::atomic<WM_HWIN> hDateTimeFrameWin{0};

void Clock_Check() { KORVEX_PENDING("real-time clock check"); }
