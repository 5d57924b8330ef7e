// Control channel of a running simulated camera: a Unix stream socket at
// ROOT/run/korvex-sim.sock (mode 0600, peers of the same user only), served
// by korvex-sim and used by kvxctl. One request line per connection; the
// answer is zero or more data lines, then "ok" or "error <text>".
//
//   rs232 <frame hex> <timeout ms>           -> "reply <frame>" per reply frame
//   ir <code> <hold ms> <repeat ms>          remote button (code, release 221)
//   touch <d1> <d2> <d3> <d4> <hold ms>      panel keys (state, then released)
//   fpga <frame hex>                         any FPGA -> processor frame
//   fpga-log                                 -> "frame <frame>" per frame the
//                                               application sent to the FPGA
//   status                                   -> "ready 0|1"
//
// Frames are written as six hex bytes ("A0 45 00 00 00 AF").
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "sim/pty.h"

namespace simcam {

class SimCamera;

// The socket path of a root ("" with *error when it does not fit a socket address).
std::string ControlSocketPath(const std::string &root, std::string *error);

class ControlServer {
public:
  ControlServer() = default;
  ~ControlServer();
  ControlServer(const ControlServer &) = delete;
  ControlServer &operator=(const ControlServer &) = delete;

  // Binds the socket of cam's root. Fails when another launcher already
  // serves that root.
  bool Start(SimCamera *cam, std::string *error);
  void Stop();

private:
  void Loop();
  void Handle(int fd);

  SimCamera *cam_ = nullptr;
  std::string path_;
  int listen_ = -1;
  sim::WakePipe wake_;
  std::thread thread_;
};

// Sends one request and collects the data lines of a successful answer.
// False with *error when the camera cannot be reached or answers "error".
bool ControlRequest(const std::string &root, const std::string &request, int timeoutMs,
                    std::vector<std::string> *lines, std::string *error);

} // namespace simcam
