// Test entry point: isolates the process's System V objects before any test
// (and before any thread) runs, then hands over to GoogleTest.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/isolation.h"

int main(int argc, char **argv) {
  korvex_test::IsolateIpc();
  // Many test processes run at once: keep their threads off real-time
  // scheduling so a busy one cannot starve the machine.
  setenv("KORVEX_NO_REALTIME", "1", 0);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
