// Threads and time of the task kit.
#include <errno.h>
#include <sched.h>
#include <sys/time.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/osa.h"
#include "core/osa_log.h"

namespace {

// -1: follow KORVEX_NO_REALTIME; 0: off; 1: on.
std::atomic<int> gRealtimeMode{-1};
// Set by the first fallback and never cleared here, so one line is printed per process even if a
// later fallback has another reason.
std::atomic_flag gFallbackSaid = ATOMIC_FLAG_INIT;

// A stored mode of 0 or 1 wins; at -1 the environment is read on each call. Unset, empty or
// exactly "0" keeps real-time on, while "1" or "00" turns it off.
bool RealtimeWanted() {
  int mode = gRealtimeMode.load();
  if (mode >= 0) return mode == 1;
  const char *env = std::getenv("KORVEX_NO_REALTIME");
  return !(env && *env && std::strcmp(env, "0") != 0);
}

void SayFallbackOnce(const char *why) {
  if (!gFallbackSaid.test_and_set()) {
    std::printf("OSA_thrCreate() - real-time scheduling %s, threads use normal scheduling\n", why);
    std::fflush(stdout);
  }
}

} // namespace

int OSA_thrPriMax() { return sched_get_priority_max(SCHED_FIFO); }
int OSA_thrPriMin() { return sched_get_priority_min(SCHED_FIFO); }

void OSA_thrAllowRealtime(bool allowed) { gRealtimeMode.store(allowed ? 1 : 0); }

// pri and stackSize count only on the real-time path; with it off, the thread starts with default
// attributes. Returns 0 on success, non-zero on failure.
int OSA_thrCreate(OSA_ThrHndl *hndl, OSA_ThrEntryFunc entry, int pri, uint32_t stackSize,
                  void *prm) {
  if (!RealtimeWanted()) {
    SayFallbackOnce("is off on this board");
    int status = pthread_create(&hndl->hndl, nullptr, entry, prm);
    if (status != 0) {
      OSA_ERROR("OSA_thrCreate() - Could not create thread [%d]\n", status);
    }
    return status;
  }

  pthread_attr_t attr;
  int status = pthread_attr_init(&attr);
  if (status != 0) {
    OSA_ERROR("OSA_thrCreate() - Could not initialize thread attributes\n");
    return status;
  }
  if (stackSize != 0) status |= pthread_attr_setstacksize(&attr, stackSize);
  // Without this the new thread would inherit its creator's scheduling, and the policy and
  // priority set below would be ignored.
  status |= pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
  status |= pthread_attr_setschedpolicy(&attr, SCHED_FIFO);
  // Out-of-range priorities are clamped, not refused: with the Linux range 1..99, 150 becomes 99
  // and 0 becomes 1.
  if (pri > OSA_thrPriMax()) pri = OSA_thrPriMax();
  if (pri < OSA_thrPriMin()) pri = OSA_thrPriMin();
  sched_param schedPrm{};
  schedPrm.sched_priority = pri;
  status |= pthread_attr_setschedparam(&attr, &schedPrm);
  if (status != 0) {
    OSA_ERROR("OSA_thrCreate() - Could not initialize thread attributes\n");
    pthread_attr_destroy(&attr);
    return status;
  }

  status = pthread_create(&hndl->hndl, &attr, entry, prm);
  pthread_attr_destroy(&attr);
  if (status == EPERM) {
    // An unprivileged process on a host may not use real-time scheduling:
    // keep the thread, with normal scheduling, rather than lose it.
    SayFallbackOnce("is not permitted to this process");
    status = pthread_create(&hndl->hndl, nullptr, entry, prm);
  }
  if (status != 0) {
    OSA_ERROR("OSA_thrCreate() - Could not create thread [%d]\n", status);
  }
  return status;
}

int OSA_thrJoin(OSA_ThrHndl *hndl) {
  void *ret = nullptr;
  return pthread_join(hndl->hndl, &ret);
}

void Sleep_ms(uint32_t ms) {
  timespec delay{};
  delay.tv_sec = ms / 1000;
  delay.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  // An interrupted nanosleep stores the time left in delay, so the loop sleeps the rest instead of
  // returning early.
  while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
}

// Wall-clock milliseconds modulo 2^32, wrapping about every 49.7 days; setting the system clock
// shifts the readings. 0 also stands for a failed read.
uint32_t Time_ms() {
  timeval tv{};
  if (gettimeofday(&tv, nullptr) < 0) return 0;
  return static_cast<uint32_t>(tv.tv_sec) * 1000u + static_cast<uint32_t>(tv.tv_usec / 1000);
}
