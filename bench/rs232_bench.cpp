// RS-232 round trip, frame in to reply out, for a direct command (0x45) and a
// posting command whose handler finishes at once (0x14 with 0):
//  - BM_Rs232_Sim*: on the simulated camera, the whole application running as
//    its own process tree; the frame is written to the console pseudo-terminal
//    and the reply read from "/dev/kvxtty".
//  - BM_Rs232_InProcess*: Rs232_Dispatch in this process with the reply device
//    on a pipe and the real function-table task running the posted handlers.
// Reports the median and the 99th percentile of the round trip in
// microseconds (the polling rule this replaces needed at least 100 ms for
// every posting command).
#include "camera/calFunctionTable.h"
#include "control/rs232.h"
#include "core/KorvexMain.h"
#include "core/settings.h"
#include "platform/isolation.h"
#include "tools/simcamera.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <string>
#include <thread>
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

template <typename Exchange> void Measure(benchmark::State &state, Exchange exchange) {
  std::vector<double> us;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = exchange();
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

void InProcess(benchmark::State &state, int cmd, int p1) {
  TheBench();
  Measure(state, [=] { return RoundTrip(cmd, p1, 0, 0); });
}

// Direct command: product code.
void BM_Rs232_InProcessDirect45(benchmark::State &state) {
  InProcess(state, 0x45, 0);
}
// Posting command whose handler finishes at once: 0x14 (AutoEraseFun) with 0.
void BM_Rs232_InProcessPosting14(benchmark::State &state) {
  InProcess(state, 0x14, 0);
}

// ---- The simulated camera -----------------------------------------------------------------

class SimBoard {
public:
  SimBoard() {
    char dir[] = "/tmp/korvex-rs232-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
      error_ = "no temporary root";
      return;
    }
    root_ = dir;
    simcam::Options opt;
    opt.root = root_;
    opt.fresh = true;
    opt.appPath = simcam::FindBuildExecutable("korvex");
    opt.avserverPath = simcam::FindBuildExecutable("korvex-avserver");
    cam_ = std::make_unique<simcam::SimCamera>();
    if (!cam_->Start(opt, &error_)) return;
    if (!cam_->WaitReady(90000)) {
      error_ = "the application's RS-232 receiver did not start";
      return;
    }
    // Start-up posts the power-on; wait until posted commands are taken.
    for (int i = 0; i < 300; ++i) {
      std::vector<sim::Frame> r = cam_->Rs232({0xA0, 0x14, 0x00, 0x00, 0x00, 0xAF}, 15000, 0);
      if (r.size() == 1 && r[0][4] == 0x00) {
        ready_ = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    error_ = "posted commands are not taken";
  }
  ~SimBoard() {
    if (cam_) cam_->Stop();
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }
  SimBoard(const SimBoard &) = delete;
  SimBoard &operator=(const SimBoard &) = delete;
  bool ready() const { return ready_; }
  const std::string &error() const { return error_; }
  bool Exchange(int cmd, int p1) {
    std::vector<sim::Frame> r = cam_->Rs232(
        {0xA0, static_cast<uint8_t>(cmd), static_cast<uint8_t>(p1), 0x00, 0x00, 0xAF}, 2000, 0);
    return r.size() == 1 && r[0][1] == cmd;
  }

private:
  std::string root_;
  std::string error_;
  std::unique_ptr<simcam::SimCamera> cam_;
  bool ready_ = false;
};

std::unique_ptr<SimBoard> gSimBoard;

void OnSim(benchmark::State &state, int cmd, int p1) {
  if (!gSimBoard) gSimBoard = std::make_unique<SimBoard>();
  if (!gSimBoard->ready()) {
    state.SkipWithError(("simulated camera: " + gSimBoard->error()).c_str());
    for (auto _ : state) {
    }
    return;
  }
  Measure(state, [=] { return gSimBoard->Exchange(cmd, p1); });
}

void BM_Rs232_SimDirect45(benchmark::State &state) {
  OnSim(state, 0x45, 0);
}
void BM_Rs232_SimPosting14(benchmark::State &state) {
  OnSim(state, 0x14, 0);
}

} // namespace

BENCHMARK(BM_Rs232_SimDirect45)->Iterations(500);
BENCHMARK(BM_Rs232_SimPosting14)->Iterations(500);
BENCHMARK(BM_Rs232_InProcessDirect45)->Iterations(2000);
BENCHMARK(BM_Rs232_InProcessPosting14)->Iterations(2000);

int main(int argc, char **argv) {
  // The in-process part creates the kit's System V objects: keep them in a
  // namespace of this run's own, so nothing is left behind.
  plat::IsolateIpc();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  gSimBoard.reset(); // stops the camera and removes its root
  return 0;
}
