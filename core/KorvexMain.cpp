#include "core/KorvexMain.h"

#include <cstdio>

int KorvexMain() {
  std::puts("### Korvex main function Starting... ###");
  std::fflush(stdout);
  return 0;
}
