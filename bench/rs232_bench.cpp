// RS-232 round trip, frame in to reply out, in one process: Rs232_Dispatch
// with the reply device on a pipe and the real function-table task running
// the posted handlers. Reports the median and the 99th percentile of the
// round trip in microseconds (the polling rule this replaces needed at least
// 100 ms for every posting command).
#include "camera/calFunctionTable.h"
#include "control/rs232.h"
#include "core/KorvexMain.h"
#include "core/settings.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace {

struct Bench {
  int rd = -1;
  int wr = -1;
  Bench() {
    OSA_flgCreate(&Rs232_Ack_handel, 0);
    OSA_mutexCreate(&Rs232Mutexid);
    int fds[2];
    if (pipe(fds) == 0) {
      rd = fds[0];
      wr = fds[1];
      fcntl(wr, F_SETFL, O_NONBLOCK);
    }
    RS232fd = wr;
    DisplayMode = 0;
    SysStatus = 2;
    FUN_Table_Init();
    MainTskOn = 1;
  }
};

Bench &TheBench() {
  static Bench b;
  return b;
}

// One frame through the dispatcher; true when its six-byte reply was read.
bool RoundTrip(int cmd, int p1, int p2, int p3) {
  Rs232_Dispatch(cmd, p1, p2, p3);
  uint8_t buf[6];
  size_t got = 0;
  while (got < sizeof buf) {
    pollfd p{TheBench().rd, POLLIN, 0};
    if (poll(&p, 1, 1000) != 1) return false;
    ssize_t n = read(TheBench().rd, buf + got, sizeof buf - got);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return buf[0] == 0xA0 && buf[1] == cmd && buf[5] == 0xAF;
}

void Measure(benchmark::State &state, int cmd, int p1) {
  TheBench();
  std::vector<double> us;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = RoundTrip(cmd, p1, 0, 0);
    const auto t1 = std::chrono::steady_clock::now();
    if (!ok) {
      state.SkipWithError("no reply");
      break;
    }
    us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

// Direct command: product code.
void BM_Rs232_Direct45(benchmark::State &state) {
  Measure(state, 0x45, 0);
}
// Posting command whose handler finishes at once: 0x14 (AutoEraseFun) with 0.
void BM_Rs232_Posting14(benchmark::State &state) {
  Measure(state, 0x14, 0);
}

} // namespace

BENCHMARK(BM_Rs232_Direct45)->Iterations(2000);
BENCHMARK(BM_Rs232_Posting14)->Iterations(2000);

BENCHMARK_MAIN();
