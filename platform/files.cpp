// File access with the power-cut injection point (see files.h).
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

std::mutex gCutLock;
uint64_t gSteps = 0; // steps counted since the last reset
uint64_t gCutAt = 0; // 0: no cut armed
bool gPowerLost = false;

// Takes up to n steps; returns how many happen before the power is lost
// (n when no cut intervenes). Once the power is lost nothing happens.
size_t TakeSteps(size_t n) {
  std::lock_guard<std::mutex> lk(gCutLock);
  if (gPowerLost) return 0;
  if (gCutAt == 0 || gSteps + n < gCutAt) {
    gSteps += n;
    return n;
  }
  // Step gCutAt is the one that does not happen.
  size_t done = static_cast<size_t>(gCutAt - 1 - gSteps);
  gSteps = gCutAt;
  gPowerLost = true;
  return done;
}

bool TakeStep() {
  return TakeSteps(1) == 1;
}

bool PowerIsLost() {
  std::lock_guard<std::mutex> lk(gCutLock);
  return gPowerLost;
}

} // namespace

File File::Open(const std::string &hostPath, FileMode mode) {
  int flags = 0;
  switch (mode) {
  case FileMode::Read:
    flags = O_RDONLY;
    break;
  case FileMode::Write:
    flags = O_WRONLY | O_CREAT | O_TRUNC;
    break;
  case FileMode::Append:
    flags = O_WRONLY | O_CREAT | O_APPEND;
    break;
  case FileMode::ReadWrite:
    flags = O_RDWR;
    break;
  }
  if (mode == FileMode::Read) {
    if (PowerIsLost()) return File();
  } else if (!TakeStep()) {
    return File();
  }
  int fd = ::open(hostPath.c_str(), flags | O_CLOEXEC, 0666);
  return fd >= 0 ? File(fd) : File();
}

File::File(File &&other) noexcept : fd_(other.fd_) {
  other.fd_ = -1;
}

File &File::operator=(File &&other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

size_t File::Write(const void *data, size_t n) {
  if (fd_ < 0) return 0;
  size_t allowed = TakeSteps(n);
  const auto *p = static_cast<const unsigned char *>(data);
  size_t done = 0;
  while (done < allowed) {
    ssize_t r = ::write(fd_, p + done, allowed - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  return done;
}

size_t File::Read(void *data, size_t n) {
  if (fd_ < 0 || PowerIsLost()) return 0;
  for (;;) {
    ssize_t r = ::read(fd_, data, n);
    if (r < 0 && errno == EINTR) continue;
    return r > 0 ? static_cast<size_t>(r) : 0;
  }
}

// Writes go straight to the descriptor, so there is no user-space buffer to
// drain; the step still counts, as it does with stdio.
bool File::Flush() {
  return fd_ >= 0 && TakeStep();
}

bool File::Sync() {
  if (fd_ < 0 || !TakeStep()) return false;
  return ::fsync(fd_) == 0;
}

bool File::Close() {
  if (fd_ < 0) return false;
  bool ok = TakeStep();
  if (::close(fd_) != 0) ok = false;
  fd_ = -1;
  return ok;
}

long File::Size() const {
  if (fd_ < 0) return -1;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return -1;
  return static_cast<long>(st.st_size);
}

bool File::SeekFromEnd(long offset) {
  if (fd_ < 0 || PowerIsLost()) return false;
  return ::lseek(fd_, -static_cast<off_t>(offset), SEEK_END) >= 0;
}

bool RemoveFile(const std::string &hostPath) {
  if (!TakeStep()) return false;
  return ::unlink(hostPath.c_str()) == 0;
}

bool RenameFile(const std::string &fromHostPath, const std::string &toHostPath) {
  if (!TakeStep()) return false;
  return ::rename(fromHostPath.c_str(), toHostPath.c_str()) == 0;
}

bool SyncDirectory(const std::string &hostDir) {
  if (!TakeStep()) return false;
  int fd = ::open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

long FileSize(const std::string &hostPath) {
  struct stat st {};
  if (PowerIsLost() || ::stat(hostPath.c_str(), &st) != 0) return -1;
  return static_cast<long>(st.st_size);
}

bool FileExists(const std::string &hostPath) {
  return FileSize(hostPath) >= 0;
}

namespace powercut {

void Arm(uint64_t step) {
  std::lock_guard<std::mutex> lk(gCutLock);
  gSteps = 0;
  gCutAt = step;
  gPowerLost = false;
}

void Disarm() {
  Arm(0);
}

uint64_t Steps() {
  std::lock_guard<std::mutex> lk(gCutLock);
  return gSteps;
}

void ResetCount() {
  std::lock_guard<std::mutex> lk(gCutLock);
  gSteps = 0;
}

bool PowerLost() {
  return PowerIsLost();
}

} // namespace powercut

} // namespace plat
