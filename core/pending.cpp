/*
 * Prints a flushed console line for a placeholder that was reached, with the source path cut to
 * its file name.
 */
#include "core/pending.h"

#include <cstdio>
#include <cstring>

namespace korvex {

void PendingLog(const char *file, int line, const char *func, const char *what) {
  const char *base = std::strrchr(file, '/');
  std::printf("[%s:%d] --PENDING-- %s: %s is not built yet\n", base ? base + 1 : file, line, func,
              what);
  std::fflush(stdout);
}

} // namespace korvex
