/*
 * The start-up check returns nothing, so a caller cannot branch on its outcome.
 */
#include "media/FPGA.h"

#include "core/pending.h"

void FPGA_UpdateCheck() { KORVEX_PENDING("FPGA version check and update"); }
