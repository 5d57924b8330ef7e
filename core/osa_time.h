// Kit-internal helpers for timed waits on the monotonic clock.
#pragma once

#include <pthread.h>
#include <time.h>

#include <cstdint>

namespace osa_detail {

// Waits on this condition must take their deadlines from the monotonic clock, as DeadlineAfter
// gives them; setting the wall clock then does not move them.
inline int InitMonotonicCond(pthread_cond_t *cond) {
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  int status = pthread_cond_init(cond, &attr);
  pthread_condattr_destroy(&attr);
  return status;
}

inline timespec DeadlineAfter(uint32_t ms) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  now.tv_sec += ms / 1000;
  now.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  // One carry is enough: both parts are below a second, so their sum is below two.
  if (now.tv_nsec >= 1000000000L) {
    now.tv_sec += 1;
    now.tv_nsec -= 1000000000L;
  }
  return now;
}

} // namespace osa_detail
