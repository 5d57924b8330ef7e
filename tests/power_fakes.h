// Test doubles shared by the power and logo tests: a video server that
// answers the main and system queues the way the real one does for the power
// sequences (replies, and the logo notices that the host message thread
// would put on playback_msg_handel), and a tap on the FPGA line that
// collects the frames the application sends.
#pragma once

#include "control/avserver.h"
#include "control/hostmsg.h"
#include "core/KorvexMain.h"
#include "core/osa.h"
#include "platform/paths.h"

#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/msg.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace power_test {

struct AvRecord {
  long type;
  int command;
  int replyType;
  int value1;
  int value2;
  uint32_t atMs;
};

// Answers type-1 requests with their reply type, records every request and
// one-way record, and acknowledges logo requests on playback_msg_handel:
// a still logo (type 1 with a source) once when it is up, a video logo or a
// missing file (type 13) twice, for started and for finished.
class FakeAvServer {
public:
  FakeAvServer() : thread_([this] { Run(); }) {}
  ~FakeAvServer() {
    Quiet();
    stop_ = true;
    thread_.join();
  }

  // Waits until the queues have been empty for 50 ms, so that one-way
  // records sent just before are counted.
  void Quiet() {
    size_t last = SIZE_MAX;
    for (int i = 0; i < 200; ++i) {
      size_t now;
      {
        std::lock_guard<std::mutex> lk(lock_);
        now = main_.size() + sys_.size();
      }
      if (now == last) return;
      last = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  std::vector<AvRecord> Main() {
    std::lock_guard<std::mutex> lk(lock_);
    return main_;
  }
  std::vector<AvRecord> Sys() {
    std::lock_guard<std::mutex> lk(lock_);
    return sys_;
  }
  std::vector<int> MainCommands() {
    std::vector<int> out;
    for (const auto &r : Main()) out.push_back(r.command);
    return out;
  }
  // Logo notices are not sent while this is false (a server that never answers).
  std::atomic<bool> ackLogos{true};

private:
  void Notice() {
    if (ackLogos) OSA_mbxSendMsg(&playback_msg_handel, nullptr, 1, nullptr, 0);
  }

  void Run() {
    while (!stop_) {
      bool any = false;
      for (long type : {AV_TYPE_REQUEST, AV_TYPE_SYS_ONEWAY}) {
        AV_MSG msg{};
        if (msgrcv(Msgqid, &msg, AV_MSG_BODY_SIZE, type, IPC_NOWAIT) < 0) continue;
        any = true;
        const AvRecord rec{msg.mtype,       msg.body.command, msg.body.replyType,
                           msg.body.value1, msg.body.value2,  Time_ms()};
        {
          std::lock_guard<std::mutex> lk(lock_);
          main_.push_back(rec);
        }
        if (msg.body.replyType != 0) {
          msg.mtype = msg.body.replyType;
          msg.body.result = 0;
          msgsnd(Msgqid, &msg, AV_MSG_BODY_SIZE, 0);
        }
        const bool logo = rec.command == 112 || rec.command == 170;
        if (logo && rec.type == AV_TYPE_REQUEST && rec.value1 != 0) Notice();
        if (logo && rec.type == AV_TYPE_SYS_ONEWAY) {
          Notice();
          Notice();
        }
      }
      AV_SYS_MSG sys{};
      if (msgrcv(SysMsgqid, &sys, sizeof(AV_SysBody), 0, IPC_NOWAIT) >= 0) {
        any = true;
        std::lock_guard<std::mutex> lk(lock_);
        sys_.push_back({sys.mtype, sys.body.command, 0, sys.body.value, 0, Time_ms()});
      }
      if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<AvRecord> main_;
  std::vector<AvRecord> sys_;
  std::thread thread_;
};

using FpgaFrame = std::array<uint8_t, 6>;

// The FPGA line "/dev/tts/0" as a FIFO under the current root, read by a
// thread that keeps every frame written to it.
class FpgaTap {
public:
  FpgaTap() {
    const std::string dir = plat::Path("/dev/tts");
    ::mkdir(plat::Path("/dev").c_str(), 0755);
    ::mkdir(dir.c_str(), 0755);
    const std::string path = plat::Path("/dev/tts/0");
    ::unlink(path.c_str());
    ::mkfifo(path.c_str(), 0644);
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    thread_ = std::thread([this] { Run(); });
  }
  ~FpgaTap() {
    stop_ = true;
    thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }

  std::vector<FpgaFrame> Frames() {
    std::lock_guard<std::mutex> lk(lock_);
    return frames_;
  }
  // The frames with the given command byte, in order.
  std::vector<FpgaFrame> FramesOf(uint8_t cmd) {
    std::vector<FpgaFrame> out;
    for (const auto &f : Frames())
      if (f[1] == cmd) out.push_back(f);
    return out;
  }
  // Waits up to ms for at least n frames with the command byte.
  std::vector<FpgaFrame> WaitFramesOf(uint8_t cmd, size_t n, int ms = 10000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (FramesOf(cmd).size() < n && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return FramesOf(cmd);
  }

private:
  void Run() {
    std::vector<uint8_t> buf;
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      uint8_t tmp[64];
      const ssize_t n = ::read(fd_, tmp, sizeof tmp);
      if (n <= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      buf.insert(buf.end(), tmp, tmp + n);
      while (buf.size() >= 6) {
        FpgaFrame f;
        std::copy(buf.begin(), buf.begin() + 6, f.begin());
        buf.erase(buf.begin(), buf.begin() + 6);
        std::lock_guard<std::mutex> lk(lock_);
        frames_.push_back(f);
      }
    }
  }

  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<FpgaFrame> frames_;
  std::thread thread_;
};

// LED 1 values of the LED frames (command 20, LED 1), in order.
inline std::vector<int> Led1Values(const std::vector<FpgaFrame> &ledFrames) {
  std::vector<int> out;
  for (const auto &f : ledFrames)
    if (f[2] == 1) out.push_back(f[4]);
  return out;
}

} // namespace power_test
