// Placeholder marker for operations whose subsystem is not built yet.
//
// A function that is not built yet starts with KORVEX_PENDING("what it does"):
// the first time it is reached it prints one console line naming the function,
// and the function then takes its failure path (a key or command handler
// reports -1000). Grep for KORVEX_PENDING to find every such placeholder.
#pragma once

#include <atomic>

namespace korvex {
void PendingLog(const char *file, int line, const char *func, const char *what);
}

#define KORVEX_PENDING(what)                                                   \
  do {                                                                         \
    static std::atomic_flag korvex_pending_logged_ = ATOMIC_FLAG_INIT;         \
    if (!korvex_pending_logged_.test_and_set())                                \
      ::korvex::PendingLog(__FILE__, __LINE__, __func__, (what));              \
  } while (0)
