// RS-232 command protocol: result flag, reply frames, the dispatcher and the
// command table. The command handlers themselves live in rs232_commands.cpp
// (posting commands) and rs232_direct.cpp (commands that act themselves).
//
// Reply timing. A posting command answers as soon as its result is known,
// instead of at the next 100 ms poll of the flag:
//  - A result reported after the command posted its code is answered at once.
//    When the report came from the function-table task, the reply waits only
//    until that handler has returned (FunctionExecute back to 0), so that the
//    controller's next command is not refused as busy; a handler that reports
//    and keeps working (a lens move after its report) is answered at most
//    kRs232SettleMs after its report, and never later than the 100 ms poll
//    would have answered.
//  - A result left in the flag by an earlier command (one that arrived after
//    that command's wait had ended) is taken by this command, as before, if
//    this command's own function has not reported within the first 100 ms
//    round; a report within that round replaces it (the report clears the
//    flag), exactly as the 100 ms poll would have seen it.
//  - No result within n x 100 ms gives 0x01; the bit order (bit 0, bit 1,
//    bit 2) and the consumption of each bit taken are unchanged.
#include "control/rs232.h"

#include "camera/calFunctionTable.h"
#include "control/rs232_internal.h"
#include "core/KorvexMain.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <errno.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

OSA_FlgHndl Rs232_Ack_handel;
std::atomic<int> ACK_Send_Stop{0};

std::atomic<int> ZommWithFocus{1};
std::atomic<int> KyeLockStat{0};
std::atomic<int> KeyPadDetectStart{0};
uint8_t cRegID = 0;
uint16_t wAddress = 0;
uint8_t cfreq = 160;
uint8_t cdelay = 5;

std::atomic<int> BadPixelCorNum{128};
std::atomic<int> Light_BP_LUT_NUM{0};
std::atomic<int> Dark_BP_LUT_NUM{0};

namespace {

// Count of reports, with its lock and signal: a waiting command sleeps until
// a report newer than its post arrives.
std::mutex gReportLock;
std::condition_variable gReportSignal;
uint32_t gReportSeq = 0;
pthread_t gLastReporter{};

// Reports made on a thread inside a Rs232DirectCall scope are not reported.
thread_local int tDirectCallDepth = 0;

// Milliseconds of a clock that setting the date does not move (the poll it
// replaces counted its 100 ms sleeps).
uint32_t MonotonicMs() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

uint32_t ElapsedMs(uint32_t since) {
  return MonotonicMs() - since;
}

// Takes one result bit, in the order bit 0, bit 1, bit 2.
bool TakeResult(uint8_t *status) {
  if (Flg_IsSet(&Rs232_Ack_handel, RS232_ACK_DONE, OSA_FLG_MODE_AND_CLR)) {
    *status = RS232_STATUS_DONE;
    return true;
  }
  if (Flg_IsSet(&Rs232_Ack_handel, RS232_ACK_REFUSED, OSA_FLG_MODE_AND_CLR)) {
    *status = RS232_STATUS_FAIL;
    return true;
  }
  if (Flg_IsSet(&Rs232_Ack_handel, RS232_ACK_OTHER, OSA_FLG_MODE_AND_CLR)) {
    *status = RS232_STATUS_OTHER;
    return true;
  }
  return false;
}

// After a report made on another thread: wait until the function-table
// handler has returned, at most until `until` ms after `start`.
void SettleAfterReport(pthread_t reporter, uint32_t start, uint32_t until) {
  if (pthread_equal(reporter, pthread_self())) return;
  for (int spin = 0; spin < 200 && FunctionExecute != 0; ++spin) sched_yield();
  while (FunctionExecute != 0 && ElapsedMs(start) < until) Sleep_ms(1);
}

} // namespace

Rs232DirectCall::Rs232DirectCall() {
  ++tDirectCallDepth;
}
Rs232DirectCall::~Rs232DirectCall() {
  --tDirectCallDepth;
}

int Rs232_ReportResult(int result) {
  if (ACK_Send_Stop.load() != 0 || tDirectCallDepth > 0) return result;
  uint32_t bit = RS232_ACK_DONE;
  if (result == -1000)
    bit = RS232_ACK_REFUSED;
  else if (result != 0)
    bit = RS232_ACK_OTHER;
  {
    std::lock_guard<std::mutex> lock(gReportLock);
    Flg_Clear(&Rs232_Ack_handel, RS232_ACK_ALL);
    Flg_Set(&Rs232_Ack_handel, bit);
    ++gReportSeq;
    gLastReporter = pthread_self();
  }
  gReportSignal.notify_all();
  return result;
}

uint32_t Rs232_ResultMark() {
  std::lock_guard<std::mutex> lock(gReportLock);
  return gReportSeq;
}

uint8_t Rs232_WaitResultSince(int n, uint32_t mark) {
  if (n <= 0) return RS232_STATUS_FAIL;
  const uint32_t start = MonotonicMs();
  const uint32_t bound = static_cast<uint32_t>(n) * kRs232PollMs;
  // An earlier command's result is taken only after the first round.
  const uint32_t staleFrom = kRs232PollMs < bound ? kRs232PollMs : bound;
  uint8_t status = RS232_STATUS_FAIL;
  std::unique_lock<std::mutex> lock(gReportLock);
  for (;;) {
    const uint32_t elapsed = ElapsedMs(start);
    if (gReportSeq != mark) {
      if (TakeResult(&status)) break;
      mark = gReportSeq; // its bit was taken already; wait for the next one
    }
    if (elapsed >= staleFrom && TakeResult(&status)) return status;
    if (elapsed >= bound) return RS232_STATUS_FAIL;
    // Wake on a report; look at the flag at least once per round as well.
    uint32_t next = elapsed < staleFrom ? staleFrom : bound;
    if (next - elapsed > kRs232PollMs) next = elapsed + kRs232PollMs;
    gReportSignal.wait_for(lock, std::chrono::milliseconds(next - elapsed),
                           [&] { return gReportSeq != mark; });
  }
  const pthread_t reporter = gLastReporter;
  lock.unlock();
  // Never later than the 100 ms poll would have answered.
  const uint32_t at = ElapsedMs(start);
  uint32_t until = (at / kRs232PollMs + 1) * kRs232PollMs;
  if (until > at + kRs232SettleMs) until = at + kRs232SettleMs;
  SettleAfterReport(reporter, start, until);
  return status;
}

uint8_t Rs232_WaitResult(int n) {
  return Rs232_WaitResultSince(n, Rs232_ResultMark());
}

int Rs232_WriteBytes(const uint8_t *data, size_t len) {
  OSA_mutexLock(&Rs232Mutexid);
  int fd = RS232fd.load();
  size_t done = 0;
  int tries = 0;
  while (fd >= 0 && done < len) {
    ssize_t w = write(fd, data + done, len - done);
    if (w > 0) {
      done += static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN && ++tries <= 10) {
      // Non-blocking device with a full output buffer: give it a moment.
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
    break;
  }
  OSA_mutexUnlock(&Rs232Mutexid);
  return done == len ? 0 : -1;
}

int Rs232_SendReply(uint8_t cmd, uint8_t r1, uint8_t r2, uint8_t status) {
  const uint8_t frame[6] = {RS232_FRAME_START, cmd, r1, r2, status, RS232_FRAME_END};
  return Rs232_WriteBytes(frame, sizeof frame);
}

int Rs232_DefaultFun(int cmd, int p1, int p2, int) {
  Rs232_SendReply(U8(cmd), U8(p1), U8(p2), RS232_STATUS_FAIL);
  return 0;
}

int Rs232_Dispatch(int cmd, int p1, int p2, int p3) {
  cmd &= 0xFF;
  if (cmd == 0xFF) {
    Rs232_SendReply(0xFF, U8(p1), U8(p2), RS232_STATUS_OTHER);
    return 0;
  }
  return SerialFunctionPtr[static_cast<size_t>(cmd)](cmd, p1 & 0xFF, p2 & 0xFF, p3 & 0xFF);
}

// ---- The table ------------------------------------------------------------------

constexpr std::array<SerialFunction, RS232_CMD_NUM> SerialFunctionPtr = [] {
  std::array<SerialFunction, RS232_CMD_NUM> t{};
  t.fill(&Rs232_DefaultFun);
  for (const Rs232Entry &e : kRs232Entries) t[e.cmd] = e.fun;
  return t;
}();
