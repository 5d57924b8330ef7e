#include "osd/datetime.h"

#include "core/pending.h"

std::atomic<WM_HWIN> hDateTimeFrameWin{0};
