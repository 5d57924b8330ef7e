/*
 * The handler passes -1000 to Rs232_ReportResult and returns that call's result.
 */
#include "media/ExterControl.h"

#include "control/rs232.h"
#include "core/pending.h"

std::atomic<WM_HWIN> FirmwareHandel{0};

int FirmWareOSD(int, int, int, int) {
  KORVEX_PENDING("firmware update page");
  return Rs232_ReportResult(-1000);
}
