// Function table: latency from FUN_Table_Post to the handler's entry, and the
// number of events per second the task sustains with an empty handler.
#include "camera/calFunctionTable.h"
#include "control/rs232.h"
#include "core/KorvexMain.h"
#include "core/settings.h"
#include "platform/isolation.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int64_t> gEntryNs{0};
std::atomic<uint64_t> gEntries{0};

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

// The empty handler: notes when it was entered.
void EmptyHandler(int, int, FunctionHandler, int, int, int) {
  gEntryNs.store(NowNs(), std::memory_order_release);
  gEntries.fetch_add(1, std::memory_order_acq_rel);
}

void StartTask() {
  static bool started = false;
  if (started) return;
  started = true;
  OSA_flgCreate(&Rs232_Ack_handel, 0);
  std::memset(ItemSetting, 0, sizeof *ItemSetting); // live picture, nothing open
  FUN_Table_SetDispatchHook(&EmptyHandler);
  FUN_Table_Init();
  MainTskOn = 1;
}

void WaitTaskIdle() {
  while (FunctionExecute.load() != 0) std::this_thread::yield();
}

// One event at a time: post, wait for the handler's entry. Code 150 (copy to
// USB disk from RS-232) is not subject to the repeat guard.
void BM_PostToHandlerEntry(benchmark::State &state) {
  StartTask();
  std::vector<double> us;
  us.reserve(200000);
  for (auto _ : state) {
    WaitTaskIdle();
    const uint64_t before = gEntries.load(std::memory_order_acquire);
    const int64_t t0 = NowNs();
    FUN_Table_Post(150, 0, 0, 0);
    while (gEntries.load(std::memory_order_acquire) == before) {
    }
    const double latencyUs =
        static_cast<double>(gEntryNs.load(std::memory_order_acquire) - t0) / 1e3;
    us.push_back(latencyUs);
    state.SetIterationTime(latencyUs / 1e6);
  }
  std::sort(us.begin(), us.end());
  if (!us.empty()) {
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    state.counters["max_us"] = us.back();
  }
}
BENCHMARK(BM_PostToHandlerEntry)->UseManualTime()->Iterations(20000)->Unit(benchmark::kMicrosecond);

// Sustained rate: one poster keeps the mailbox full with absolute-value
// events (code 106, which queues behind a running handler) and the task
// drains it through the empty handler.
void BM_TaskEventsPerSecond(benchmark::State &state) {
  StartTask();
  constexpr uint64_t kEvents = 20000;
  for (auto _ : state) {
    WaitTaskIdle();
    const uint64_t first = gEntries.load();
    const auto t0 = Clock::now();
    for (uint64_t i = 0; i < kEvents; ++i) FUN_Table_Post(106, 1, 0, 0);
    while (gEntries.load() - first < kEvents) std::this_thread::yield();
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(seconds);
    state.counters["events_per_s"] = static_cast<double>(kEvents) / seconds;
  }
}
BENCHMARK(BM_TaskEventsPerSecond)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  // The task and the kit create System V objects: keep them in a namespace
  // of this run's own, so nothing is left behind.
  plat::IsolateIpc();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
