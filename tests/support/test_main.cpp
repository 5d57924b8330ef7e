// Test entry point: isolates the process's System V objects before any test
// (and before any thread) runs, gives the process a sandbox root of its own,
// then hands over to GoogleTest.
#include "tests/support/isolation.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

int main(int argc, char **argv) {
  korvex_test::IsolateIpc();
  testing::InitGoogleTest(&argc, argv);
  int rc;
  {
    korvex_test::Sandbox processRoot;
    rc = RUN_ALL_TESTS();
  }
  return rc;
}
