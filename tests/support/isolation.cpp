#include "tests/support/isolation.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/osa.h"

namespace korvex_test {
namespace {

bool WriteFile(const char *path, const char *text) {
  int fd = open(path, O_WRONLY);
  if (fd < 0) return false;
  bool ok = write(fd, text, std::strlen(text)) == static_cast<ssize_t>(std::strlen(text));
  close(fd);
  return ok;
}

} // namespace

bool IsolateIpc() {
  // As root a plain IPC namespace is enough.
  if (unshare(CLONE_NEWIPC) == 0) return true;
  // Unprivileged: a user namespace mapping our own ids, with an IPC namespace.
  uid_t uid = getuid();
  gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWIPC) == 0) {
    char map[64];
    WriteFile("/proc/self/setgroups", "deny");
    std::snprintf(map, sizeof map, "%u %u 1\n", static_cast<unsigned>(uid),
                  static_cast<unsigned>(uid));
    WriteFile("/proc/self/uid_map", map);
    std::snprintf(map, sizeof map, "%u %u 1\n", static_cast<unsigned>(gid),
                  static_cast<unsigned>(gid));
    WriteFile("/proc/self/gid_map", map);
    return true;
  }
  // Last resort: shift every key by a per-process offset.
  OSA_setIpcKeyOffset(static_cast<key_t>((getpid() & 0x7FFF) << 12));
  return false;
}

} // namespace korvex_test
