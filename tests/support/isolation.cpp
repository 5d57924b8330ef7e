/*
 * Reduces the platform's isolation result to true only for a namespace.
 */
#include "tests/support/isolation.h"

#include "platform/isolation.h"

namespace korvex_test {

bool IsolateIpc() {
  return plat::IsolateIpc() == plat::IpcIsolation::Namespace;
}

} // namespace korvex_test
