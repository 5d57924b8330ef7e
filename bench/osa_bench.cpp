// Hand-off latencies of the task kit: a mailbox message from one thread to
// another, and an event-flag set until the waiting thread runs. Each reports
// the median and 99th percentile latency in microseconds as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/osa.h"

namespace {

using Clock = std::chrono::steady_clock;

// Steady clock, so a difference between two readings taken on different threads is never negative
// through a wall-clock change.
int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// Sorts the caller's samples in place and picks by index: with 1000 samples, entry 500 is the
// median and entry 990 the 99th percentile. Integer division keeps both indexes below the size. An
// empty set leaves the counters out.
void Report(benchmark::State &state, std::vector<int64_t> &ns) {
  if (ns.empty()) return;
  std::sort(ns.begin(), ns.end());
  state.counters["median_us"] = static_cast<double>(ns[ns.size() / 2]) / 1000.0;
  state.counters["p99_us"] = static_cast<double>(ns[ns.size() * 99 / 100]) / 1000.0;
}

// Ping-pong between two threads: each message carries its send time, the reader works out the
// one-way delay, and the poster waits for the acknowledgement before sending again. So no two
// stamps are queued together and a sample excludes the way back.
void BM_MailboxHandOff(benchmark::State &state) {
  OSA_MbxHndl to, back;
  OSA_mbxCreate(&to);
  OSA_mbxCreate(&back);
  std::atomic<int64_t> latency{0};
  std::thread reader([&] {
    for (;;) {
      OSA_MsgHndl *msg = nullptr;
      OSA_mbxWaitMsg(&to, &msg);
      int64_t now = NowNs();
      // Read before OSA_mbxFreeMsg, because the stamp was sent with OSA_MBX_FREE_PRM and goes with
      // the message.
      int64_t sent = *static_cast<int64_t *>(msg->pPrm);
      bool stop = msg->cmd == 1;
      OSA_mbxFreeMsg(msg);
      // Stored before the acknowledgement is sent, so the poster reads the latency of the message
      // it has just had answered.
      latency = now - sent;
      OSA_mbxSendMsg(&back, nullptr, 0, nullptr, OSA_MBX_FREE_PRM);
      if (stop) return;
    }
  });
  std::vector<int64_t> samples;
  samples.reserve(100000);
  for (auto _ : state) {
    auto *stamp = static_cast<int64_t *>(std::malloc(sizeof(int64_t)));
    *stamp = NowNs();
    OSA_mbxSendMsg(&to, nullptr, 0, stamp, OSA_MBX_FREE_PRM);
    OSA_MsgHndl *ack = nullptr;
    OSA_mbxWaitMsg(&back, &ack);
    OSA_mbxFreeMsg(ack);
    samples.push_back(latency.load());
  }
  auto *stamp = static_cast<int64_t *>(std::malloc(sizeof(int64_t)));
  *stamp = NowNs();
  OSA_mbxSendMsg(&to, nullptr, 1, stamp, OSA_MBX_FREE_PRM);
  reader.join();
  // The stop message is acknowledged too; take that answer before the mailboxes are deleted.
  OSA_MsgHndl *ack = nullptr;
  OSA_mbxWaitMsg(&back, &ack);
  OSA_mbxFreeMsg(ack);
  OSA_mbxDelete(&to);
  OSA_mbxDelete(&back);
  Report(state, samples);
}
BENCHMARK(BM_MailboxHandOff)->UseRealTime();

void BM_FlagWakeUp(benchmark::State &state) {
  OSA_FlgHndl go, done;
  OSA_flgCreate(&go, 0);
  OSA_flgCreate(&done, 0);
  std::atomic<int64_t> setAt{0};
  std::atomic<int64_t> latency{0};
  std::atomic<bool> stop{false};
  std::thread waiter([&] {
    for (;;) {
      Flg_Wait(&go, 0x1, OSA_FLG_MODE_AND_CLR, OSA_TIMEOUT_FOREVER);
      latency = NowNs() - setAt.load();
      bool last = stop.load();
      Flg_Set(&done, 0x1);
      if (last) return;
    }
  });
  std::vector<int64_t> samples;
  samples.reserve(100000);
  for (auto _ : state) {
    setAt = NowNs();
    Flg_Set(&go, 0x1);
    Flg_Wait(&done, 0x1, OSA_FLG_MODE_AND_CLR, OSA_TIMEOUT_FOREVER);
    samples.push_back(latency.load());
  }
  // Must precede the flag: a waiter woken with stop still false would go back to waiting and join
  // would not return.
  stop = true;
  Flg_Set(&go, 0x1);
  waiter.join();
  OSA_flgDelete(&go);
  OSA_flgDelete(&done);
  Report(state, samples);
}
BENCHMARK(BM_FlagWakeUp)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
