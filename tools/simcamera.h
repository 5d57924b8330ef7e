// One simulated camera: a sandbox root, the application (`korvex`) running in
// it as a child process tree of its own, and the board models it talks to.
//
//   ROOT/sim/board.conf          board file (GPIO levels, FPGA switch byte and
//                                version); a commented default is written
//                                when missing
//   ROOT/opt/ipnc/system_server  the video-server simulator (a copy of the
//                                korvex-avserver executable, refreshed at start)
//   ROOT/dev/tts/0               link to the FPGA model's pty slave
//   ROOT/dev/kvxtty              link to the RS-232 reply pty slave
//   ROOT/log/console.log         everything the application printed (this run)
//   ROOT/log/fpga.log            frames on the FPGA link (this run)
//   ROOT/log/avserver.log        output of the video-server simulator's
//                                system side (this run)
//   ROOT/run/avserver.sock       its control socket
//
// The application's standard input, output and error are the slave of the
// console pty (its controlling terminal; raw, reads block until a byte is
// there). Each camera gets a private System V IPC namespace and, where the
// host allows, a PID namespace. In it the video-server simulator's system
// side (korvex-avserver, which answers the application's early system
// requests) starts first; then the application, with KORVEX_ROOT = ROOT and
// ROOT as its working directory. Its own "/opt/ipnc/system_server &" later
// tells that instance that the chain has started. Stopping the camera (or
// the application's end) ends every process of it and, with the namespace,
// every IPC object. Several cameras with different roots run side by side;
// a root in use is locked against a second camera.
#pragma once

#include "sim/fpga_model.h"
#include "sim/frame.h"
#include "sim/pty.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace simcam {

using sim::Frame;

// The console line that says the RS-232 receiver runs.
inline constexpr std::string_view kReadyLine = "  ### Start RS232 reciver ###  ";

struct Options {
  std::string root;         // sandbox root; created when missing
  bool fresh = false;       // remove everything in the root first
  std::string appPath;      // the korvex executable
  std::string avserverPath; // korvex-avserver; "" or missing: not installed
  // Files the camera ships with, copied into the root where missing.
  std::string rootfsDir = KORVEX_ROOTFS_DIR;
  // Console output as it arrives (called on the camera's reader thread).
  std::function<void(std::string_view)> onConsole;
  // Reply frames that arrive while no RS-232 exchange waits for them.
  std::function<void(const Frame &)> onUnsolicitedReply;
};

// Locates a sibling executable of the build tree: `name` next to the running
// executable, in its parent or in <parent>/sim, or in <parent>/tools. "" if none.
std::string FindBuildExecutable(const std::string &name);

// Creates the root's folders, the default board file and the video-server
// simulator; with `fresh` empties the root first. False with *error on failure.
bool PrepareRoot(const Options &opt, std::string *error);

class SimCamera {
public:
  SimCamera() = default;
  ~SimCamera();
  SimCamera(const SimCamera &) = delete;
  SimCamera &operator=(const SimCamera &) = delete;

  // Prepares the root and starts the models and the application.
  bool Start(const Options &opt, std::string *error);
  // Stops the application tree (SIGTERM, then SIGKILL after `graceMs`) and the
  // models; removes the device links. Safe to call twice.
  void Stop(int graceMs = 1500);

  const std::string &Root() const { return opt_.root; }
  bool Running(); // the application has not ended
  // Exit code of the application once it ended (128 + signal when killed),
  // else -1.
  int ExitStatus() const;

  // Waits until the console showed kReadyLine. False on time-out or when the
  // application ended first.
  bool WaitReady(int timeoutMs);
  bool Ready() const;

  // Console text so far (whole run; carriage returns dropped).
  std::string Console() const;
  // Waits until the console text contains `text`.
  bool WaitConsole(std::string_view text, int timeoutMs);

  // Writes raw bytes to the application's standard input.
  bool WriteConsole(const void *data, size_t len);
  // Sends one RS-232 frame and collects the reply frames from /dev/kvxtty:
  // waits up to `timeoutMs` for the first, then as long as further frames
  // keep coming within `quietMs`. Exchanges are serialised.
  std::vector<Frame> Rs232(const Frame &frame, int timeoutMs, int quietMs = 300);

  sim::FpgaModel &Fpga() { return fpga_; }
  // Remote button: the code, again every `repeatMs` while held (0 = once),
  // and the release code 221 after `holdMs`.
  bool PressIr(uint8_t code, int holdMs, int repeatMs = 0);
  // Panel key: its touch-key frame, and the all-released frame after `holdMs`.
  bool PressKey(const sim::PanelKey &key, int holdMs);

private:
  void ReaderLoop();
  void Reap(bool block);
  void OnConsoleBytes(const char *p, size_t n);
  void OnReplyByte(uint8_t b);
  bool SpawnApp(std::string *error);

  Options opt_;
  sim::PtyPair console_;
  sim::PtyPair reply_;
  sim::FpgaModel fpga_;
  int wake_[2] = {-1, -1};
  int consoleLogFd_ = -1;
  int rootLock_ = -1; // flock on the root folder while the camera runs
  std::thread reader_;
  pid_t keeper_ = -1;
  int exitStatus_ = -1; // guarded by lock_
  std::mutex reapLock_;

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::string consoleText_;
  size_t scanFrom_ = 0;
  bool ready_ = false;
  std::vector<Frame> replies_;
  bool collecting_ = false;
  Frame window_{};
  size_t windowLen_ = 0;

  std::mutex exchange_;
};

} // namespace simcam
