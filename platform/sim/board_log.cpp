/*
 * Appends board events to a log file, opening and closing it on each call so that no descriptor is
 * kept between events.
 */
#include "platform/sim/board_log.h"

#include "platform/paths.h"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace plat::sim {

void AppendBoardLog(std::string_view name, std::string_view text) {
  if (Root().empty()) return;
  std::string dir = Path("/log");
  if (dir.empty()) return;
  // The result is ignored because the folder usually exists; if it is missing after all, the open
  // below fails.
  mkdir(dir.c_str(), 0755);
  std::string file = Path("/log/" + std::string(name));
  int fd = file.empty() ? -1 : open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t w = write(fd, text.data(), text.size());
  (void)w;
  close(fd);
}

} // namespace plat::sim
