/*
 * Answers a network configuration request with -1000, not applied, whichever mode is passed.
 */
#include "control/network.h"

#include "core/pending.h"

int Net_Apply(int) {
  KORVEX_PENDING("network configuration");
  return -1000;
}
