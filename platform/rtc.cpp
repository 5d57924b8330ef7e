// Real-time clock: both boards' backends come with the date and time page.
#include "platform/rtc.h"

#include "core/pending.h"

namespace plat {

int RtcRead(std::tm *) {
  KORVEX_PENDING("real-time clock");
  return -1;
}
int RtcSet(const std::tm &) {
  KORVEX_PENDING("real-time clock");
  return -1;
}

} // namespace plat
