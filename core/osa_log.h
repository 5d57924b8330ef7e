// Diagnostic output of the task kit: " ERROR  (%s|%s|%d): " with the kit's
// file name, the function and the line, then the message.
#pragma once

#include <cstdio>
#include <cstring>

// Prints error and assert lines that name the place they were raised. The path is cut after its
// last slash, so "core/osa_ipc.cpp" gives "osa_ipc.cpp"; the result points into the argument, and
// a path without a slash comes back whole.
inline const char *OSA_baseName(const char *path) {
  const char *slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// A macro, so that __func__ and __LINE__ are the caller's. The do/while makes it one statement,
// usable after an unbraced if.
#define OSA_ERROR(...)                                                                             \
  do {                                                                                             \
    std::printf(" ERROR  (%s|%s|%d): ", OSA_baseName(__FILE__), __func__, __LINE__);               \
    std::printf(__VA_ARGS__);                                                                      \
    std::fflush(stdout);                                                                           \
  } while (0)

#define OSA_assertPrint()                                                                          \
  do {                                                                                             \
    std::printf(" ASSERT (%s|%s|%d)\r\n", OSA_baseName(__FILE__), __func__, __LINE__);             \
    std::fflush(stdout);                                                                           \
  } while (0)
