// The real-time clock ("/dev/rtc0").
#pragma once

#include <ctime>

namespace plat {

// 0, or -1 when the clock cannot be read (missing, not set).
int RtcRead(std::tm *t);
int RtcSet(const std::tm &t);

} // namespace plat
