/*
 * Each function-table handler here ignores its parameters, passes -1000 to Rs232_ReportResult and
 * returns whatever that call gives back, while storage selection answers -1 directly.
 */
#include "media/storage.h"

#include "control/rs232.h"
#include "core/pending.h"

int CopyToUsbFun(int, int, int, int) {
  KORVEX_PENDING("copy to USB disk");
  return Rs232_ReportResult(-1000);
}

int DeleteAllFun(int, int, int, int) {
  KORVEX_PENDING("delete all files");
  return Rs232_ReportResult(-1000);
}

int FormatFun(int, int, int, int) {
  KORVEX_PENDING("format the medium");
  return Rs232_ReportResult(-1000);
}
int Storage_Select(int) {
  KORVEX_PENDING("storage medium selection");
  return -1;
}
void Storage_AutoErase() { KORVEX_PENDING("automatic erase at power-off"); }
