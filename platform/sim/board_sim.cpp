// Simulated-board start-up (see platform/board.h) and System V isolation
// (see platform/isolation.h).
#include "core/osa.h"
#include "platform/board.h"
#include "platform/isolation.h"
#include "platform/paths.h"
#include "platform/sim/shell_sim.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace plat {
namespace {

// Prepares a process for the simulated board and ends it again. IsolateIpc tries kernel namespaces
// first and falls back to a key offset, published in the environment. BoardInit enters the root,
// then picks up such an offset through ApplyIpcKeyOffsetFromEnv. Tracked programs are stopped on a
// normal exit and by BoardExit.
bool WriteProcFile(const char *path, const char *text) {
  int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = write(fd, text, std::strlen(text)) == static_cast<ssize_t>(std::strlen(text));
  close(fd);
  return ok;
}

void StopAtExit() {
  sim::StopTrackedPrograms();
}

} // namespace

IpcIsolation IsolateIpc() {
  // As root a plain IPC namespace is enough.
  if (unshare(CLONE_NEWIPC) == 0) return IpcIsolation::Namespace;
  // Unprivileged: a user namespace mapping our own ids, with an IPC namespace.
  uid_t uid = getuid();
  // Both ids are read before unshare, because inside the new user namespace they read as the
  // overflow id until the maps are written.
  gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWIPC) == 0) {
    char map[64];
    // The kernel refuses an unprivileged gid_map write until setgroups is denied, so this comes
    // first.
    WriteProcFile("/proc/self/setgroups", "deny");
    std::snprintf(map, sizeof map, "%u %u 1\n", static_cast<unsigned>(uid),
                  static_cast<unsigned>(uid));
    WriteProcFile("/proc/self/uid_map", map);
    std::snprintf(map, sizeof map, "%u %u 1\n", static_cast<unsigned>(gid),
                  static_cast<unsigned>(gid));
    WriteProcFile("/proc/self/gid_map", map);
    return IpcIsolation::Namespace;
  }
  // Last resort: shift every key by an offset of this process, also for the
  // children it starts.
  const key_t offset = static_cast<key_t>((getpid() & 0x1FFFF) << 12);
  OSA_setIpcKeyOffset(offset);
  char text[24];
  std::snprintf(text, sizeof text, "%ld", static_cast<long>(offset));
  setenv(kIpcKeyOffsetEnv, text, 1);
  return IpcIsolation::KeyOffset;
}

key_t ApplyIpcKeyOffsetFromEnv() {
  const char *env = std::getenv(kIpcKeyOffsetEnv);
  if (!env || !*env) return 0;
  char *end = nullptr;
  long v = std::strtol(env, &end, 10);
  // Trailing text, a negative value or one above the limit leaves the keys unshifted and returns
  // 0, the same as an unset variable.
  if (*end != '\0' || v < 0 || v > kMaxIpcKeyOffset) {
    std::printf("[board] %s=\"%s\" is not a key offset; ignored\n", kIpcKeyOffsetEnv, env);
    return 0;
  }
  OSA_setIpcKeyOffset(static_cast<key_t>(v));
  return static_cast<key_t>(v);
}

bool BoardInit() {
  if (Root().empty()) {
    std::printf("[board] no sandbox root: set KORVEX_ROOT to the simulated board's root\n");
    return false;
  }
  if (!EnterRoot()) {
    std::printf("[board] cannot enter %s under %s\n", std::string(kBoardWorkDir).c_str(),
                Root().c_str());
    return false;
  }
  ApplyIpcKeyOffsetFromEnv();
  // Keeps a repeated BoardInit from registering the handler twice.
  static bool atExitAdded = false;
  if (!atExitAdded) {
    atExitAdded = true;
    std::atexit(StopAtExit);
  }
  return true;
}

void BoardExit(int rc) {
  // _exit runs no atexit handlers and flushes no stdio buffers, so both are done by hand first.
  StopAtExit();
  std::fflush(nullptr);
  _exit(rc);
}

} // namespace plat
