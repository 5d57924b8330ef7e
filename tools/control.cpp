/*
 * Carries one-line text requests over a Unix stream socket, with both the serving and the asking
 * side here. Start takes over the socket of the camera's root and runs Loop on a thread of its
 * own. Loop accepts one connection at a time and passes it to Handle, which reads the request,
 * drives the camera and writes data lines followed by a closing "ok" or "error" line.
 * ControlRequest is the client side and uses the same address, line-reading and writing helpers.
 * Stop must end the thread before the listening socket is closed, because Loop polls that
 * descriptor without a lock.
 */
#include "tools/control.h"

#include "sim/frame.h"
#include "tools/simcamera.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace simcam {
namespace {

constexpr int kRequestTimeoutMs = 5000; // to read the request line
constexpr size_t kMaxLine = 512;

bool FillAddress(const std::string &path, sockaddr_un *addr) {
  // The comparison also rejects an exact fit, to keep room for the terminating NUL: with Linux's
  // 108-byte sun_path the longest path is 107 bytes.
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool WriteAll(int fd, const std::string &s) {
  size_t off = 0;
  while (off < s.size()) {
    // A stream socket may take only part of the data, hence the offset. MSG_NOSIGNAL turns a peer
    // that has hung up into a false result instead of a SIGPIPE.
    ssize_t n = send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

// Reads one line (without its newline) within the time-out.
bool ReadLine(int fd, std::string *line, int timeoutMs) {
  line->clear();
  // The limit covers the whole line, not each byte, so a peer that trickles characters cannot
  // extend it.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    end - std::chrono::steady_clock::now())
                                    .count());
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, left);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    char c;
    // Reading byte by byte leaves whatever follows the newline in the socket for the next call;
    // ControlRequest depends on this when an answer has several lines.
    ssize_t n = recv(fd, &c, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (c == '\n') return true;
    // A line of exactly 512 characters still passes if its newline comes next; one more character
    // fails the read.
    if (line->size() >= kMaxLine) return false;
    *line += c;
  }
}

std::vector<std::string> Words(const std::string &line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

// A frame given as the six words after index `from`.
std::optional<sim::Frame> FrameWords(const std::vector<std::string> &w, size_t from) {
  // Extra words are let through here, so callers compare the word count themselves.
  if (w.size() < from + 6) return std::nullopt;
  std::string t;
  for (size_t i = from; i < from + 6; ++i) t += w[i] + ' ';
  return sim::ParseFrame(t);
}

// A missing word gives nullopt just as a bad number does, which lets Handle parse all fields first
// and check them together.
std::optional<unsigned> Num(const std::vector<std::string> &w, size_t i, unsigned max) {
  if (i >= w.size()) return std::nullopt;
  return sim::ParseNumber(w[i], max);
}

constexpr unsigned kMaxMs = 600000;

} // namespace

std::string ControlSocketPath(const std::string &root, std::string *error) {
  std::string p = root + "/run/korvex-sim.sock";
  // This address is filled only to test the length; callers fill their own from the returned path.
  sockaddr_un a{};
  if (!FillAddress(p, &a)) {
    *error = "the root path is too long for the control socket (" + p + ")";
    return "";
  }
  return p;
}

ControlServer::~ControlServer() {
  Stop();
}

bool ControlServer::Start(SimCamera *cam, std::string *error) {
  Stop();
  cam_ = cam;
  path_ = ControlSocketPath(cam->Root(), error);
  if (path_.empty()) return false;
  sockaddr_un addr{};
  FillAddress(path_, &addr);
  // A socket that still answers belongs to a launcher running on this root.
  int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe >= 0) {
    // Only a listening server accepts the connection. A socket file left by a process that has
    // gone refuses it, and the start goes on.
    bool alive = connect(probe, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    close(probe);
    if (alive) {
      *error = "another korvex-sim is running on " + cam->Root();
      path_.clear();
      return false;
    }
  }
  // bind fails if the file exists, even when nobody listens on it any more, so a leftover is
  // removed first.
  unlink(path_.c_str());
  listen_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The mask keeps group and others off the socket file from the moment bind creates it. It
  // belongs to the whole process, so it is put back at once.
  mode_t old = umask(077);
  bool bound = listen_ >= 0 && bind(listen_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
  umask(old);
  if (!bound || listen(listen_, 8) != 0 || !wake_.Open()) {
    *error = std::string("cannot open the control socket ") + path_ + ": " + std::strerror(errno);
    // Runs after the message is built, since Stop clears path_ and its system calls may change
    // errno.
    Stop();
    return false;
  }
  thread_ = std::thread([this] { Loop(); });
  return true;
}

void ControlServer::Stop() {
  // Joining comes first, as Loop still uses listen_; path_ is cleared last because unlink needs
  // it.
  wake_.StopAndJoin(thread_);
  if (listen_ >= 0) {
    close(listen_);
    listen_ = -1;
    unlink(path_.c_str());
  }
  path_.clear();
}

void ControlServer::Loop() {
  for (;;) {
    pollfd fds[2] = {{listen_, POLLIN, 0}, {wake_.ReadFd(), POLLIN, 0}};
    int r = poll(fds, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    // The wake pipe is looked at only between connections, so a request already being handled
    // finishes before the thread ends.
    if (r < 0 || fds[1].revents) return;
    int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ucred peer{};
    socklen_t len = sizeof peer;
    // The kernel supplies the peer's user id. Other users, except root, are disconnected without
    // an answer line.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 &&
        (peer.uid == getuid() || peer.uid == 0)) {
      Handle(fd);
    }
    close(fd);
  }
}

void ControlServer::Handle(int fd) {
  std::string line;
  // A request that is late, too long or cut off gets no answer; the caller just closes the
  // connection.
  if (!ReadLine(fd, &line, kRequestTimeoutMs)) return;
  auto w = Words(line);
  std::string out;
  auto fail = [&](const std::string &why) { WriteAll(fd, out + "error " + why + "\n"); };
  if (w.empty()) return fail("empty request");
  const std::string &op = w[0];
  if (op == "rs232") {
    auto f = FrameWords(w, 1);
    // In "rs232 A0 45 00 00 00 AF 2000" the operation is word 0, the frame words 1 to 6 and the
    // time-out word 7, which makes the 8 words required below.
    auto t = Num(w, 7, kMaxMs);
    if (!f || !t || w.size() != 8) return fail("usage: rs232 <6 hex bytes> <timeout ms>");
    if (!cam_->Running()) return fail("the application is not running");
    for (const auto &r : cam_->Rs232(*f, static_cast<int>(*t)))
      out += "reply " + sim::FormatFrame(r) + "\n";
  } else if (op == "ir") {
    auto code = Num(w, 1, 255);
    auto hold = Num(w, 2, kMaxMs);
    auto rep = Num(w, 3, kMaxMs);
    if (!code || !hold || !rep || w.size() != 4)
      return fail("usage: ir <code> <hold ms> <repeat ms>");
    if (!cam_->PressIr(static_cast<uint8_t>(*code), static_cast<int>(*hold),
                       static_cast<int>(*rep)))
      return fail("the FPGA link refused the frame");
  } else if (op == "touch") {
    auto d1 = Num(w, 1, 255), d2 = Num(w, 2, 255), d3 = Num(w, 3, 255), d4 = Num(w, 4, 255);
    auto hold = Num(w, 5, kMaxMs);
    if (!d1 || !d2 || !d3 || !d4 || !hold || w.size() != 6)
      return fail("usage: touch <d1> <d2> <d3> <d4> <hold ms>");
    sim::PanelKey k{"", static_cast<uint8_t>(*d1), static_cast<uint8_t>(*d2),
                    static_cast<uint8_t>(*d3), static_cast<uint8_t>(*d4)};
    if (!cam_->PressKey(k, static_cast<int>(*hold))) return fail("the FPGA link refused the frame");
  } else if (op == "fpga") {
    auto f = FrameWords(w, 1);
    if (!f || w.size() != 7) return fail("usage: fpga <6 hex bytes>");
    if (!cam_->Fpga().Send(*f)) return fail("the FPGA link refused the frame");
  } else if (op == "fpga-log") {
    for (const auto &f : cam_->Fpga().Received()) out += "frame " + sim::FormatFrame(f) + "\n";
  } else if (op == "status") {
    out += std::string("ready ") + (cam_->Ready() ? "1" : "0") + "\n";
  } else {
    return fail("unknown request '" + op + "'");
  }
  WriteAll(fd, out + "ok\n");
}

bool ControlRequest(const std::string &root, const std::string &request, int timeoutMs,
                    std::vector<std::string> *lines, std::string *error) {
  std::string path = ControlSocketPath(root, error);
  if (path.empty()) return false;
  sockaddr_un addr{};
  FillAddress(path, &addr);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
    *error = "no simulated camera is running on " + root + " (" + path + ": " +
             std::strerror(errno) + ")";
    if (fd >= 0) close(fd);
    return false;
  }
  bool ok = WriteAll(fd, request + "\n");
  lines->clear();
  std::string line;
  while (ok) {
    // The time-out starts afresh for each line, so a long answer may take longer in total than
    // timeoutMs.
    if (!ReadLine(fd, &line, timeoutMs)) {
      *error = "the simulated camera did not answer";
      ok = false;
    } else if (line == "ok") {
      break;
    } else if (line.rfind("error ", 0) == 0) {
      *error = line.substr(6);
      ok = false;
    } else {
      // Lines are stored as they arrive, so a failed request can still leave the ones received
      // before the error in *lines.
      lines->push_back(line);
    }
  }
  close(fd);
  return ok;
}

} // namespace simcam
