// Pseudo-terminal pairs of the simulated board. A device of the camera that is
// a serial line (the console, the RS-232 reply device /dev/kvxtty, the FPGA
// link /dev/tts/0) is the slave side of a pty; the simulated peer sits on the
// master side. The pair keeps one slave descriptor of its own open, so the
// master never sees a hang-up when the application closes its descriptors
// (it opens and closes /dev/tts/0 for every frame it sends).
#pragma once

#include <string>
#include <thread>

namespace sim {

class PtyPair {
public:
  PtyPair() = default;
  ~PtyPair();
  PtyPair(const PtyPair &) = delete;
  PtyPair &operator=(const PtyPair &) = delete;
  PtyPair(PtyPair &&other) noexcept;
  PtyPair &operator=(PtyPair &&other) noexcept;

  // Opens a new pair with the slave in raw mode at 115200 baud (8N1, no echo,
  // no line editing, no output processing) with the given read rule: the
  // serial devices use VMIN 0 / VTIME 1 (as the FPGA link sets it), the
  // console VMIN 1 / VTIME 0 (a read blocks until a byte is there, also
  // after the application restores the attributes it found). Both
  // descriptors are close-on-exec. Returns false (errno set) when the host
  // has no ptys.
  bool Open(unsigned char vmin = 0, unsigned char vtime = 1);
  void Close();
  bool IsOpen() const { return master_ >= 0; }

  int Master() const { return master_; }
  int Slave() const { return slave_; }
  const std::string &SlaveName() const { return slaveName_; } // "/dev/pts/N"

  // Makes `linkPath` a symbolic link to the slave (replacing what was there;
  // the parent directories are created). Returns false on failure.
  bool LinkSlave(const std::string &linkPath) const;

  // Writes all bytes to the master (retrying on EINTR/EAGAIN). Returns false
  // when the pty refuses them.
  bool WriteMaster(const void *data, size_t len) const;

private:
  int master_ = -1;
  int slave_ = -1;
  std::string slaveName_;
};

// Creates every directory of `dir` (like mkdir -p). Returns false on failure.
bool MakeDirs(const std::string &dir);

// The stop signal of a simulated peer's poll loop: the loop polls ReadFd()
// beside its own descriptors and returns when it becomes readable.
class WakePipe {
public:
  WakePipe() = default;
  WakePipe(const WakePipe &) = delete;
  WakePipe &operator=(const WakePipe &) = delete;
  ~WakePipe() { Close(); }

  bool Open();
  int ReadFd() const { return fds_[0]; }
  // Wakes the loop, joins its thread (when it runs) and closes the pipe.
  void StopAndJoin(std::thread &loop);
  void Close();

private:
  int fds_[2] = {-1, -1};
};

} // namespace sim
