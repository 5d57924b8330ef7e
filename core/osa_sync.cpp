// Mutexes and event flags of the task kit.
#include <errno.h>
#include <time.h>

#include "core/osa.h"
#include "core/osa_log.h"
#include "core/osa_time.h"

// ---- Mutexes -----------------------------------------------------------------

int OSA_mutexCreate(OSA_MutexHndl *m) {
  int status = pthread_mutex_init(&m->lock, nullptr);
  if (status != 0) OSA_ERROR("OSA_mutexCreate() = %d \r\n", status);
  return status;
}

int OSA_mutexDelete(OSA_MutexHndl *m) { return pthread_mutex_destroy(&m->lock); }
int OSA_mutexLock(OSA_MutexHndl *m) { return pthread_mutex_lock(&m->lock); }
int OSA_mutexUnlock(OSA_MutexHndl *m) { return pthread_mutex_unlock(&m->lock); }

// ---- Event flags --------------------------------------------------------------

namespace {

// The bits a wait would consume, or 0 when the pattern is not satisfied.
uint32_t Matched(uint32_t value, uint32_t pattern, uint32_t mode) {
  uint32_t hit = value & pattern;
  if (mode & OSA_FLG_MODE_AND) return (hit == pattern && pattern != 0) ? pattern : 0;
  return hit;
}

// Waits with the flag's lock held; deadline null means for ever.
int WaitLocked(OSA_FlgHndl *f, uint32_t pattern, uint32_t mode, const timespec *deadline) {
  for (;;) {
    uint32_t hit = Matched(f->pattern, pattern, mode);
    if (hit != 0) {
      if (mode & OSA_FLG_MODE_CLR) f->pattern &= ~hit;
      return OSA_SOK;
    }
    if (deadline == nullptr) {
      pthread_cond_wait(&f->cond, &f->lock);
    } else if (pthread_cond_timedwait(&f->cond, &f->lock, deadline) == ETIMEDOUT) {
      hit = Matched(f->pattern, pattern, mode);
      if (hit == 0) return OSA_EFAIL;
    }
  }
}

} // namespace

int OSA_flgCreate(OSA_FlgHndl *f, uint32_t initPattern) {
  f->pattern = initPattern;
  int status = pthread_mutex_init(&f->lock, nullptr);
  if (status == 0) status = osa_detail::InitMonotonicCond(&f->cond);
  if (status != 0) OSA_ERROR("OSA_flgCreate() = %d \r\n", status);
  return status;
}

int OSA_flgDelete(OSA_FlgHndl *f) {
  pthread_cond_destroy(&f->cond);
  return pthread_mutex_destroy(&f->lock);
}

int Flg_Set(OSA_FlgHndl *f, uint32_t bits) {
  pthread_mutex_lock(&f->lock);
  f->pattern |= bits;
  // Every waiter re-checks its own pattern, so waking all of them is safe even
  // where a flag has more than the one waiter it is designed for.
  pthread_cond_broadcast(&f->cond);
  pthread_mutex_unlock(&f->lock);
  return OSA_SOK;
}

int Flg_Clear(OSA_FlgHndl *f, uint32_t bits) {
  pthread_mutex_lock(&f->lock);
  f->pattern &= ~bits;
  pthread_mutex_unlock(&f->lock);
  return OSA_SOK;
}

int Flg_Wait(OSA_FlgHndl *f, uint32_t pattern, uint32_t mode, uint32_t timeout) {
  if (timeout != OSA_TIMEOUT_FOREVER && timeout != OSA_TIMEOUT_NONE)
    return Flg_WaitTimeout(f, pattern, mode, timeout);
  pthread_mutex_lock(&f->lock);
  int status;
  if (timeout == OSA_TIMEOUT_FOREVER) {
    status = WaitLocked(f, pattern, mode, nullptr);
  } else {
    uint32_t hit = Matched(f->pattern, pattern, mode);
    status = hit ? OSA_SOK : OSA_EFAIL;
    if (hit && (mode & OSA_FLG_MODE_CLR)) f->pattern &= ~hit;
  }
  pthread_mutex_unlock(&f->lock);
  return status;
}

int Flg_IsSet(OSA_FlgHndl *f, uint32_t pattern, uint32_t mode) {
  return Flg_Wait(f, pattern, mode, OSA_TIMEOUT_NONE) == OSA_SOK ? 1 : 0;
}

int Flg_WaitTimeout(OSA_FlgHndl *f, uint32_t pattern, uint32_t mode, uint32_t ms) {
  timespec deadline = osa_detail::DeadlineAfter(ms);
  pthread_mutex_lock(&f->lock);
  int status = WaitLocked(f, pattern, mode, &deadline);
  pthread_mutex_unlock(&f->lock);
  return status;
}
