// Test entry point: isolates the process's System V objects before any test
// (and before any thread) runs, then hands over to GoogleTest.
#include <gtest/gtest.h>

#include "tests/support/isolation.h"

int main(int argc, char **argv) {
  korvex_test::IsolateIpc();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
