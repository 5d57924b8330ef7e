/*
 * Plays the device end of a serial line on a pseudo-terminal, exchanging six-byte frames made of a
 * start byte, four data bytes and an end byte. One thread polls the master side and passes each
 * byte to OnByte, which cuts out frames, logs and stores them, wakes waiting callers and answers
 * two query commands from the identity. Other threads send key and slave frames through Send. The
 * stored frames and the identity share one lock, and writes have another.
 */
#include "sim/fpga_model.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace sim {

// The number becomes the second byte of the frame: "menu" is 7, so IrFrame gives A4 07 00 00 00
// AB.
const std::array<IrKey, 19> kIrKeys = {{
    {"source", 1},   {"power", 2},          {"enter", 4},      {"left", 5},
    {"up", 6},       {"menu", 7},           {"auto-tune", 10}, {"freeze", 12},
    {"right", 18},   {"slide-show", 24},    {"record", 29},    {"down", 30},
    {"capture", 31}, {"thumbnails-12", 85}, {"mask", 86},      {"thumbnails-16", 87},
    {"pan", 89},     {"delete", 91},        {"rotate", 171},
}};

// Each key has a single bit of its own within the four bytes, so the bytes of several keys can be
// combined with OR without a clash.
const std::array<PanelKey, 12> kPanelKeys = {{
    {"power", 0, 0x01, 0, 0},
    {"auto-tune", 0, 0x02, 0, 0},
    {"lamp", 0, 0x04, 0, 0},
    {"menu", 0, 0x08, 0, 0},
    {"enter", 0, 0x40, 0, 0},
    {"up", 0, 0x20, 0, 0},
    {"down", 0, 0x80, 0, 0},
    {"left", 0, 0x10, 0, 0},
    {"right", 0x01, 0, 0, 0},
    {"freeze", 0x02, 0, 0, 0},
    {"capture", 0, 0, 0, 0x01},
    {"source", 0, 0, 0, 0x02},
}};

const IrKey *FindIrKey(const std::string &name) {
  // Names must match exactly, including case. The result points into the static table and stays
  // valid; an unknown name gives null.
  for (const auto &k : kIrKeys)
    if (name == k.name) return &k;
  return nullptr;
}

const PanelKey *FindPanelKey(const std::string &name) {
  for (const auto &k : kPanelKeys)
    if (name == k.name) return &k;
  return nullptr;
}

Frame IrFrame(uint8_t code) {
  return {0xA4, code, 0, 0, 0, 0xAB};
}
Frame TouchKeyFrame(uint8_t d1, uint8_t d2, uint8_t d3, uint8_t d4) {
  return {0xB2, d1, d2, d3, d4, 0xBD};
}
Frame SlaveFrame(uint8_t sub, uint8_t value) {
  return {0xA6, 0x61, sub, value, 0, 0xA9};
}

namespace {
// Start and end byte of frames coming in from the application, which the log marks "rx". Frames
// sent by the model use other pairs.
constexpr uint8_t kTxStart = 0xC1;
constexpr uint8_t kTxEnd = 0xCE;
constexpr uint8_t kCmdVersion = 0x05;
constexpr uint8_t kCmdDipSwitch = 0x0A;
} // namespace

FpgaModel::~FpgaModel() {
  // The thread works on this object, so it has to be joined before the members are destroyed.
  Stop();
}

bool FpgaModel::Start(const std::string &devicePath, const std::string &logPath,
                      const FpgaIdentity &id) {
  Stop();
  if (!pty_.Open()) return false;
  if (!devicePath.empty() && !pty_.LinkSlave(devicePath)) {
    pty_.Close();
    return false;
  }
  if (!wake_.Open()) {
    pty_.Close();
    return false;
  }
  if (!logPath.empty()) {
    auto slash = logPath.rfind('/');
    if (slash != std::string::npos && slash > 0) MakeDirs(logPath.substr(0, slash));
    // A log that cannot be opened does not make Start fail; Log does nothing while the descriptor
    // is negative.
    logFd_ = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
  {
    std::lock_guard<std::mutex> lk(lock_);
    // Set before the thread exists, so that the first command is already answered with the new
    // identity.
    id_ = id;
    received_.clear();
    windowLen_ = 0;
  }
  thread_ = std::thread([this] { Run(); });
  return true;
}

void FpgaModel::Stop() {
  // The thread must end first, because it still uses the log descriptor and the terminal closed
  // below.
  wake_.StopAndJoin(thread_);
  if (logFd_ >= 0) close(logFd_);
  logFd_ = -1;
  pty_.Close();
}

void FpgaModel::SetIdentity(const FpgaIdentity &id) {
  std::lock_guard<std::mutex> lk(lock_);
  id_ = id;
}

bool FpgaModel::Send(const Frame &f) {
  if (!pty_.IsOpen()) return false;
  bool ok;
  {
    // Answers come from the polling thread while other threads may be sending too; the lock keeps
    // the bytes of two frames from mixing.
    std::lock_guard<std::mutex> lk(writeLock_);
    ok = pty_.WriteMaster(f.data(), f.size());
  }
  if (ok) Log("tx", f);
  return ok;
}

std::vector<Frame> FpgaModel::Received() const {
  std::lock_guard<std::mutex> lk(lock_);
  return received_;
}

size_t FpgaModel::ReceivedCount() const {
  std::lock_guard<std::mutex> lk(lock_);
  return received_.size();
}

bool FpgaModel::WaitFor(uint8_t cmd, int timeoutMs, size_t from, Frame *out) const {
  std::unique_lock<std::mutex> lk(lock_);
  // Kept across wake-ups, so each frame is checked once. To wait for a new frame only, take
  // ReceivedCount() before the action and pass it as from. On time-out, out is left unchanged.
  size_t next = from;
  auto found = [&] {
    for (; next < received_.size(); ++next) {
      if (received_[next][1] == cmd) {
        if (out) *out = received_[next];
        return true;
      }
    }
    return false;
  };
  return changed_.wait_for(lk, std::chrono::milliseconds(timeoutMs), found);
}

void FpgaModel::Log(const char *dir, const Frame &f) {
  if (logFd_ < 0) return;
  std::string line = std::string(dir) + ' ' + FormatFrame(f) + '\n';
  (void)!write(logFd_, line.data(), line.size());
}

void FpgaModel::OnByte(uint8_t b) {
  // Sliding window of the last six bytes: a frame is an end byte whose start
  // byte is five positions back; after a frame the window starts empty.
  if (windowLen_ == window_.size()) {
    // Dropping the oldest byte resynchronises after noise. With 00 C1 05 00 00 00 CE, the first
    // six bytes do not match; CE then pushes out the 00, and C1 to CE form a frame.
    std::memmove(window_.data(), window_.data() + 1, window_.size() - 1);
    --windowLen_;
  }
  window_[windowLen_++] = b;
  if (windowLen_ != window_.size() || b != kTxEnd || window_[0] != kTxStart) return;
  Frame f = window_;
  windowLen_ = 0;
  Log("rx", f);
  FpgaIdentity id;
  {
    std::lock_guard<std::mutex> lk(lock_);
    received_.push_back(f);
    // Copied so that the answer below is written without holding the lock.
    id = id_;
  }
  changed_.notify_all();
  switch (f[1]) {
  case kCmdVersion:
    Send({0xA2, 0x00, id.version[0], id.version[1], id.version[2], 0xAD});
    break;
  case kCmdDipSwitch:
    Send({0xB0, id.switchByte, 0x00, 0x00, 0x00, 0xBF});
    break;
  default:
    break;
  }
}

void FpgaModel::Run() {
  uint8_t buf[256];
  for (;;) {
    pollfd fds[2] = {{pty_.Master(), POLLIN, 0}, {wake_.ReadFd(), POLLIN, 0}};
    int r = poll(fds, 2, 500);
    if (r < 0 && errno != EINTR) break;
    // Tested before the time-out and EINTR case below. revents starts at 0, so an interrupted poll
    // is not mistaken for a stop.
    if (fds[1].revents) break;
    if (r <= 0) continue;
    if (fds[0].revents & POLLIN) {
      ssize_t n = read(pty_.Master(), buf, sizeof buf);
      if (n > 0) {
        // One read may bring part of a frame or several; the window keeps its state between reads.
        for (ssize_t i = 0; i < n; ++i) OnByte(buf[i]);
        continue;
      }
    }
    if (fds[0].revents & (POLLHUP | POLLERR)) {
      // No slave open (cannot happen while the pair holds its own); do not spin.
      usleep(10000);
    }
  }
}

} // namespace sim
