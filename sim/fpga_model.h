// FPGA model of the simulated board. It sits on the master side of the pty
// whose slave the application opens as /dev/tts/0 and speaks the FPGA link
// byte for byte:
//   - reads the application's transmit frames C1 cmd a1 a2 a3 CE (resyncing
//     on garbage the way the camera's FPGA does: a frame is an end byte CE
//     whose start byte C1 sits five bytes back);
//   - answers the version request (command 0x05) with A2 00 v0 v1 v2 AD and
//     the DIP-switch request (command 0x0A) with B0 sw 00 00 00 BF, taking the
//     version and switch byte from the board file;
//   - logs every frame it receives or sends (ROOT/log/fpga.log, "rx ..." and
//     "tx ..." lines, and an in-process list for tests);
//   - sends IR codes, touch-key states and slave commands on request.
#pragma once

#include "sim/frame.h"
#include "sim/pty.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

// What the FPGA reports about itself.
struct FpgaIdentity {
  std::array<uint8_t, 3> version{'1', '0', '0'}; // d2..d4 of the A2 reply
  uint8_t switchByte = 0xFF;                     // d1 of the B0 reply
};

// Frame builders of the FPGA -> processor direction.
Frame IrFrame(uint8_t code);                                         // A4 code 00 00 00 AB
Frame TouchKeyFrame(uint8_t d1, uint8_t d2, uint8_t d3, uint8_t d4); // B2 d1..d4 BD
Frame SlaveFrame(uint8_t sub, uint8_t value);                        // A6 61 sub value 00 A9

// Remote codes and panel keys by name (lower-case names, e.g. "zoom" is not a
// key; "power", "menu", "up", ...). Returns false for an unknown name.
struct IrKey {
  const char *name;
  uint8_t code;
};
struct PanelKey {
  const char *name;
  uint8_t d1, d2, d3, d4; // touch-key frame while the key is held
};
extern const std::array<IrKey, 19> kIrKeys;
extern const std::array<PanelKey, 12> kPanelKeys;
constexpr uint8_t kIrReleaseCode = 221;
const IrKey *FindIrKey(const std::string &name);
const PanelKey *FindPanelKey(const std::string &name);

class FpgaModel {
public:
  FpgaModel() = default;
  ~FpgaModel();
  FpgaModel(const FpgaModel &) = delete;
  FpgaModel &operator=(const FpgaModel &) = delete;

  // Opens the pty, links `devicePath` (ROOT/dev/tts/0) to its slave, opens
  // `logPath` for appending ("" = no log file) and starts the model thread.
  bool Start(const std::string &devicePath, const std::string &logPath, const FpgaIdentity &id);
  void Stop();
  bool Running() const { return thread_.joinable(); }

  void SetIdentity(const FpgaIdentity &id);
  const std::string &SlaveName() const { return pty_.SlaveName(); }

  // Sends one FPGA -> processor frame. False when the model is not running
  // or the pty refuses the bytes.
  bool Send(const Frame &f);
  bool SendIr(uint8_t code) { return Send(IrFrame(code)); }
  bool SendTouchKeys(uint8_t d1, uint8_t d2, uint8_t d3, uint8_t d4) {
    return Send(TouchKeyFrame(d1, d2, d3, d4));
  }
  bool SendSlave(uint8_t sub, uint8_t value) { return Send(SlaveFrame(sub, value)); }

  // Frames received from the application, oldest first.
  std::vector<Frame> Received() const;
  size_t ReceivedCount() const;
  // Waits until a frame with command byte `cmd` is among the received frames
  // at index >= `from`; stores it in *out. False on time-out.
  bool WaitFor(uint8_t cmd, int timeoutMs, size_t from = 0, Frame *out = nullptr) const;

private:
  void Run();
  void OnByte(uint8_t b);
  void Log(const char *dir, const Frame &f);

  PtyPair pty_;
  WakePipe wake_;
  std::thread thread_;
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::mutex writeLock_;
  FpgaIdentity id_;
  std::vector<Frame> received_;
  std::array<uint8_t, 6> window_{};
  size_t windowLen_ = 0;
  int logFd_ = -1;
};

} // namespace sim
