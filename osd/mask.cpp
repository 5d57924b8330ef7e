/*
 * Holds the mask mode, initially off, and the mask entry points; MaskFun ignores its parameters
 * and returns what Rs232_ReportResult gives for -1000.
 */
#include "osd/mask.h"

#include "control/rs232.h"
#include "core/pending.h"

std::atomic<int32_t> MaskModeStart{0};

int MaskFun(int, int, int, int) {
  KORVEX_PENDING("mask and spotlight");
  return Rs232_ReportResult(-1000);
}

void MaskDefaults() {
  KORVEX_PENDING("mask and spotlight defaults");
}

void MaskLoad() { KORVEX_PENDING("mask and spotlight load"); }
void MaskSave() { KORVEX_PENDING("mask settings save"); }
