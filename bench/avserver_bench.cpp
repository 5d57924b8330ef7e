// Round trip of one video-server request to the simulator and back (the
// simulator's queue server runs in this process, on the same System V queues):
// a plain request, a request with a contiguous-memory record, and several
// threads requesting at once (one request in flight at a time).
#include "control/avserver.h"
#include "core/KorvexMain.h"
#include "core/osa.h"
#include "platform/cmem.h"
#include "platform/isolation.h"
#include "platform/paths.h"
#include "sim/avserver_sim.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/shm.h>
#include <unistd.h>

namespace {

std::string gRoot;

// Own keys (for machines without a private IPC namespace) and a scratch
// sandbox root.
bool Setup() {
  OSA_setIpcKeyOffset(static_cast<key_t>(0x4B000 + (getpid() & 0xFFF) * 16));
  char tmpl[] = "/tmp/korvex-avbench-XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  gRoot = tmpl;
  std::filesystem::create_directories(gRoot + "/dev");
  plat::SetRoot(gRoot);
  OSA_init();
  Msgqid = Ipc_MsgQueue(AV_MSG_KEY);
  SysMsgqid = Ipc_MsgQueue(AV_SYS_MSG_KEY);
  Alarmqid = Ipc_MsgQueue(AV_ALARM_MSG_KEY);
  plat::CmemOpen();
  avsim::Options o;
  o.controlSocket = "-";
  return Msgqid >= 0 && avsim::Start(o) == 0;
}

void Teardown() {
  avsim::Stop();
  plat::CmemClose();
  for (int q : {Msgqid, SysMsgqid, Alarmqid})
    if (q >= 0) msgctl(q, IPC_RMID, nullptr);
  int shm = shmget(OSA_ipcKey(AV_SHM_KEY), 0, 0);
  if (shm >= 0) shmctl(shm, IPC_RMID, nullptr);
  std::error_code ec;
  std::filesystem::remove_all(gRoot, ec);
}

void BM_RequestRoundTrip(benchmark::State &state) {
  for (auto _ : state) {
    AV_MSG reply;
    if (AV_Request(100, 1, 0, &reply) != 0) {
      state.SkipWithError("request failed");
      break;
    }
    benchmark::DoNotOptimize(reply.body.result);
  }
  avsim::ClearRequests();
}
BENCHMARK(BM_RequestRoundTrip)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_RecordRequestRoundTrip(benchmark::State &state) {
  void *rec = plat::CmemAlloc(kGridRecordSize);
  if (!rec) {
    state.SkipWithError("no contiguous memory");
    return;
  }
  for (auto _ : state) {
    if (AV_RequestRecord(107, rec, kGridRecordSize) != 0) {
      state.SkipWithError("request failed");
      break;
    }
  }
  plat::CmemFree(rec);
  avsim::ClearRequests();
}
BENCHMARK(BM_RecordRequestRoundTrip)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ConcurrentRequests(benchmark::State &state) {
  for (auto _ : state) {
    AV_MSG reply;
    if (AV_Request(77, state.thread_index(), 0, &reply) != 0 ||
        reply.body.value1 != state.thread_index()) {
      state.SkipWithError("wrong or failed reply");
      break;
    }
  }
  if (state.thread_index() == 0) avsim::ClearRequests();
}
BENCHMARK(BM_ConcurrentRequests)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Threads(4)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv) {
  // A namespace of this run's own where the machine allows it (the key
  // offset below then only keeps the run apart where it does not).
  plat::IsolateIpc();
  benchmark::Initialize(&argc, argv);
  if (!Setup()) {
    std::fprintf(stderr, "avserver_bench: cannot start the simulator\n");
    Teardown();
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Teardown();
  return 0;
}
