/*
 * Owns the descriptors of a pseudo-terminal pair and of a stop pipe, and creates the directories
 * and link under which the slave is found. Open sets up both ends; LinkSlave needs the slave name
 * that Open stores, and WriteMaster the master descriptor. A closed descriptor is held as -1, so
 * Close can run again without effect.
 */
#include "sim/pty.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace sim {

PtyPair::~PtyPair() {
  Close();
}

PtyPair::PtyPair(PtyPair &&other) noexcept
    : master_(std::exchange(other.master_, -1)), slave_(std::exchange(other.slave_, -1)),
      slaveName_(std::move(other.slaveName_)) {}

PtyPair &PtyPair::operator=(PtyPair &&other) noexcept {
  if (this != &other) {
    Close();
    master_ = std::exchange(other.master_, -1);
    slave_ = std::exchange(other.slave_, -1);
    slaveName_ = std::move(other.slaveName_);
  }
  return *this;
}

bool PtyPair::Open(unsigned char vmin, unsigned char vtime) {
  Close();
  int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m < 0) return false;
  char name[128];
  if (grantpt(m) != 0 || unlockpt(m) != 0 || ptsname_r(m, name, sizeof name) != 0) {
    // close may change errno, so the cause of the failure is kept across it.
    int e = errno;
    close(m);
    errno = e;
    return false;
  }
  int s = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (s < 0) {
    int e = errno;
    close(m);
    errno = e;
    return false;
  }
  termios t{};
  if (tcgetattr(s, &t) == 0) {
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = vmin;
    t.c_cc[VTIME] = vtime;
    cfsetispeed(&t, B115200);
    cfsetospeed(&t, B115200);
    tcsetattr(s, TCSANOW, &t);
  }
  // Members are set only once both ends are open, so a failed call leaves the pair closed.
  master_ = m;
  slave_ = s;
  slaveName_ = name;
  return true;
}

void PtyPair::Close() {
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
  slave_ = master_ = -1;
  slaveName_.clear();
}

bool PtyPair::LinkSlave(const std::string &linkPath) const {
  if (slaveName_.empty()) return false;
  auto slash = linkPath.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirs(linkPath.substr(0, slash))) return false;
  // Renaming a finished link over the old one means linkPath is never absent during the
  // replacement.
  std::string tmp = linkPath + ".new";
  unlink(tmp.c_str());
  if (symlink(slaveName_.c_str(), tmp.c_str()) != 0) return false;
  if (rename(tmp.c_str(), linkPath.c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

bool PtyPair::WriteMaster(const void *data, size_t len) const {
  auto p = static_cast<const unsigned char *>(data);
  while (len > 0) {
    ssize_t n = write(master_, p, len);
    if (n > 0) {
      p += n;
      len -= static_cast<size_t>(n);
    } else if (n < 0 && (errno == EINTR)) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd pfd{master_, POLLOUT, 0};
      if (poll(&pfd, 1, 1000) <= 0) return false;
    } else {
      return false;
    }
  }
  return true;
}

bool MakeDirs(const std::string &dir) {
  if (dir.empty()) return false;
  std::string cur;
  size_t i = 0;
  // For /a/b the prefixes are the empty one (skipped), /a and /a/b.
  while (i <= dir.size()) {
    size_t j = dir.find('/', i);
    if (j == std::string::npos) j = dir.size();
    cur = dir.substr(0, j);
    if (!cur.empty() && mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) return false;
    i = j + 1;
  }
  // EEXIST also comes from a plain file of that name, so the result is confirmed here.
  struct stat st {};
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WakePipe::Open() {
  Close();
  return pipe2(fds_, O_CLOEXEC | O_NONBLOCK) == 0;
}

void WakePipe::StopAndJoin(std::thread &loop) {
  if (loop.joinable()) {
    // The byte stays in the pipe until read, so a loop not yet in poll still sees it; closing
    // waits for the join because the loop polls the read end.
    char c = 1;
    (void)!write(fds_[1], &c, 1);
    loop.join();
  }
  Close();
}

void WakePipe::Close() {
  for (int &fd : fds_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

} // namespace sim
